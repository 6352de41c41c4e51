/*
 * Holds the layout data that one widget carries into a relative layout: which edge or corner it
 * aligns to, the name of the sibling it aligns against, and the name under which siblings find it.
 * A layout pass reads these and marks progress in the placed flag, so a widget that hangs on
 * another can wait for it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/layouts/LayoutParameter.h"

namespace ax::ui {

// Places a widget in a relative layout: against the parent or against a sibling found by its
// relative name.
class RelativeLayoutParameter : public LayoutParameter {
public:
    // Values 1 to 9 refer to the parent, 10 to 21 to a sibling, the latter in threes: above, left,
    // right, below.
    enum class Align : int32_t {
        NONE = 0,
        PARENT_TOP_LEFT = 1,
        PARENT_TOP_CENTER_HORIZONTAL = 2,
        PARENT_TOP_RIGHT = 3,
        PARENT_LEFT_CENTER_VERTICAL = 4,
        CENTER_IN_PARENT = 5,
        PARENT_RIGHT_CENTER_VERTICAL = 6,
        PARENT_LEFT_BOTTOM = 7,
        PARENT_BOTTOM_CENTER_HORIZONTAL = 8,
        PARENT_RIGHT_BOTTOM = 9,
        LOCATION_ABOVE_LEFTALIGN = 10,
        LOCATION_ABOVE_CENTER = 11,
        LOCATION_ABOVE_RIGHTALIGN = 12,
        LOCATION_LEFT_OF_TOPALIGN = 13,
        LOCATION_LEFT_OF_CENTER = 14,
        LOCATION_LEFT_OF_BOTTOMALIGN = 15,
        LOCATION_RIGHT_OF_TOPALIGN = 16,
        LOCATION_RIGHT_OF_CENTER = 17,
        LOCATION_RIGHT_OF_BOTTOMALIGN = 18,
        LOCATION_BELOW_LEFTALIGN = 19,
        LOCATION_BELOW_CENTER = 20,
        LOCATION_BELOW_RIGHTALIGN = 21,
    };

    static RelativeLayoutParameter* create();

    LayoutParameter* newParameterForClone() override;
    // The placed flag belongs to a layout pass and is never copied.
    void copyParameterProperties(const LayoutParameter* model) override;

    void setAlign(Align value) { align = value; }
    Align getAlign() const { return align; }
    void setRelativeToWidgetName(std::string_view name) { relativeToWidgetName = name; }
    // The view points into this parameter's string and goes stale when the name is set again.
    std::string_view getRelativeToWidgetName() const { return relativeToWidgetName; }
    void setRelativeName(std::string_view name) { relativeName = name; }
    std::string_view getRelativeName() const { return relativeName; }
    void setPlaced(bool value) { placed = value; }
    bool isPlaced() const { return placed; }

protected:
    RelativeLayoutParameter() : LayoutParameter(Kind::RELATIVE) {}

private:
    Align align = Align::NONE;
    std::string relativeToWidgetName;
    std::string relativeName;
    bool placed = false;
};

}
