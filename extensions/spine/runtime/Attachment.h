#pragma once

#include <string>

#include "spine/runtime/RTTI.h"
#include "spine/runtime/SpineObject.h"

namespace spine {

// Something a slot can show. Kinds are told apart by getRTTI().isExactly(Kind::rtti).
class Attachment : public SpineObject {
public:
    explicit Attachment(std::string name) : name(std::move(name)) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    virtual ~Attachment() = default;

    const std::string& getName() const { return name; }
    virtual const RTTI& getRTTI() const = 0;

private:
    std::string name;
};

}
