#pragma once

#include <string>
#include <vector>

namespace ax {

class Object;

// Drops one reference of every object handed to it when cleared; the director clears it after each frame.
class AutoreleasePool {
public:
    explicit AutoreleasePool(std::string name);
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Object* object);
    // Objects autoreleased while clearing (by a destructor, say) wait for the next clear.
    void clear();

    const std::string& getName() const { return name; }
    size_t getObjectCount() const { return managedObjects.size(); }

private:
    static constexpr size_t kReservedObjects = 150;

    std::vector<Object*> managedObjects;
    std::string name;
};

}
