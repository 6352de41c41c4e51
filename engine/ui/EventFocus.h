#pragma once

#include "base/events/Event.h"

namespace ax {

namespace ui {
class Widget;
}

// Focus moved from one widget to another; either may be null.
class EventFocus : public Event {
public:
    EventFocus(ui::Widget* losing, ui::Widget* gaining)
        : Event(Type::FOCUS), widgetGettingFocus(gaining), widgetLosingFocus(losing)
    {
    }

    ui::Widget* getWidgetGettingFocus() const { return widgetGettingFocus; }
    ui::Widget* getWidgetLosingFocus() const { return widgetLosingFocus; }

private:
    ui::Widget* widgetGettingFocus;
    ui::Widget* widgetLosingFocus;
};

}
