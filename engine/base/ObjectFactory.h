#pragma once

// Process-wide registry from type names to creation functions. Widget classes register through a
// TypeRecord each; the director destroys the registry when it is torn down.

#include <functional>
#include <string>
#include <string_view>

#include "base/HashLookup.h"

namespace ax {

class Object;

class ObjectFactory {
public:
    // Returns a new, autoreleased object.
    using Instance = Object* (*)();
    using InstanceFunc = std::function<Object*()>;

    struct TypeRecord {
        // Registers itself with the factory, creating the factory on first use.
        TypeRecord(std::string_view name, Instance fun);
        TypeRecord(const TypeRecord& other) = default;
        TypeRecord& operator=(const TypeRecord& other) = default;

        std::string name;
        Instance fun = nullptr;
        InstanceFunc func;
    };

    static ObjectFactory* getInstance();
    static void destroyInstance();

    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;
    virtual ~ObjectFactory() = default;

    // A name registered before keeps its first record.
    void registerType(const TypeRecord& record);
    // Null when the name was never registered.
    const TypeRecord* findType(std::string_view name) const;

private:
    ObjectFactory();

    hlookup::string_map<TypeRecord> typeMap;
};

}
