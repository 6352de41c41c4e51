#pragma once

namespace spine {

// Names an attachment's exact class, so callers can tell kinds apart without dynamic_cast.
class RTTI {
public:
    explicit RTTI(const char* className) : name(className) {}
    RTTI(const RTTI&) = delete;
    RTTI& operator=(const RTTI&) = delete;

    const char* getClassName() const { return name; }
    bool isExactly(const RTTI& other) const { return this == &other; }

private:
    const char* name;
};

}
