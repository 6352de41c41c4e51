#include "world/SpineManager.h"

namespace kelvor {

namespace {
SpineManager* instance = nullptr;
}

SpineManager* SpineManager::getInstance()
{
    if (!instance)
        instance = new SpineManager();
    return instance;
}

void SpineManager::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

}
