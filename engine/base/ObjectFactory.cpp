/*
 * Keeps one lazily built map from type names to creation records; constructing a TypeRecord puts a
 * copy of it in the map, where findType looks it up.
 */
#include "base/ObjectFactory.h"

namespace ax {

namespace {

ObjectFactory* instance = nullptr;

}

ObjectFactory::TypeRecord::TypeRecord(std::string_view name, Instance fun) : name(name), fun(fun)
{
    ObjectFactory::getInstance()->registerType(*this);
}

ObjectFactory* ObjectFactory::getInstance()
{
    if (!instance)
        instance = new ObjectFactory();
    return instance;
}

void ObjectFactory::destroyInstance()
{
    delete instance;
    // Cleared so that the next getInstance builds a new registry, which starts empty: earlier
    // registrations are gone.
    instance = nullptr;
}

ObjectFactory::ObjectFactory()
{
    typeMap.max_load_factor(0.5f);
}

void ObjectFactory::registerType(const TypeRecord& record)
{
    typeMap.try_emplace(record.name, record);
}

const ObjectFactory::TypeRecord* ObjectFactory::findType(std::string_view name) const
{
    const auto found = typeMap.find(name);
    return found == typeMap.end() ? nullptr : &found->second;
}

}
