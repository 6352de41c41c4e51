/*
 * Carries an event's name, fixed at construction, together with public default values that can be
 * filled in afterwards and that new events copy.
 */
#pragma once

#include <string>

#include "spine/runtime/SpineObject.h"

namespace spine {

// A named event and its default values.
class EventData : public SpineObject {
public:
    explicit EventData(std::string name) : name(std::move(name)) {}

    const std::string& getName() const { return name; }

    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audioPath;
    float volume = 1;
    float balance = 0;

private:
    std::string name;
};

}
