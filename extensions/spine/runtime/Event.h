#pragma once

#include <string>

#include "spine/runtime/EventData.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

// An event key of an animation: its time and its values (the event data's unless the key sets them).
class Event : public SpineObject {
public:
    Event(float time, const EventData& data)
        : time(time), intValue(data.intValue), floatValue(data.floatValue), stringValue(data.stringValue),
          volume(data.volume), balance(data.balance), data(data)
    {
    }

    const EventData& getData() const { return data; }
    float getTime() const { return time; }
    int getIntValue() const { return intValue; }
    float getFloatValue() const { return floatValue; }
    const std::string& getStringValue() const { return stringValue; }
    float getVolume() const { return volume; }
    float getBalance() const { return balance; }

    float time;
    int intValue;
    float floatValue;
    std::string stringValue;
    float volume;
    float balance;

private:
    const EventData& data;
};

}
