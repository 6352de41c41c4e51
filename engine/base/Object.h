#pragma once

#include <cstdint>

namespace ax {

// Base of every engine and game class with identity and lifetime. Counts are plain integers:
// objects are retained and released on the main thread only.
class Object {
public:
    Object();
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain();
    void release();
    // Hands the creator's reference to the current autorelease pool.
    Object* autorelease();

    uint32_t getReferenceCount() const { return referenceCount; }
    uint32_t getId() const { return id; }
    int32_t getExternalId() const { return externalId; }

private:
    uint32_t referenceCount = 1;
    uint32_t id;
    int32_t externalId = 0;
};

}
