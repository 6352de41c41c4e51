/*
 * Loads skeleton data by name and keeps it, together with the texture atlases it needs, for the
 * life of one shared manager. getSkeletonData() answers from the cache or reads the JSON and
 * passes it to loadSkeletonData(), which loads each atlas on first use.
 */
#include "world/SpineManager.h"

#include "base/Log.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/SkeletonJson.h"
#include "spine/runtime/SpineExtension.h"
#include "spine/SkeletonBatch.h"

namespace kelvor {

namespace {

SpineManager* instance = nullptr;

std::string atlasFor(const std::string& name)
{
    return name == "player" || name == "android" ? "characters-animated+hd2.atlas" : "entities-animated+hd2.atlas";
}

}

SpineManager* SpineManager::getInstance()
{
    if (!instance) {
        instance = new SpineManager();
        // The autorelease pool later gives up the reference from new; the retained one lasts until
        // destroyInstance() releases it.
        instance->autorelease();
        instance->retain();
    }
    return instance;
}

void SpineManager::destroyInstance()
{
    if (!instance)
        return;
    SpineManager* manager = instance;
    instance = nullptr;
    manager->release();
}

SpineManager::~SpineManager()
{
    spine::SkeletonBatch::destroyInstance();
    // Skeletons go before the atlases because their attachments refer to atlas regions.
    skeletons.clear();
    atlases.clear();
}

spine::SkeletonData* SpineManager::getSkeletonData(const std::string& name)
{
    if (auto found = skeletons.find(name); found != skeletons.end())
        return found->second.get();
    // A name that failed once is not read again, so repeated requests do not cost file access each
    // time.
    if (failedSkeletons.count(name))
        return nullptr;
    int length = 0;
    spine::SpineExtension& extension = spine::SpineExtension::getInstance();
    char* text = extension.readFile(name + ".json", &length);
    std::string json = text ? std::string(text, size_t(length)) : std::string();
    if (text)
        extension.free(text);
    spine::SkeletonData* data = loadSkeletonData(json, atlasFor(name));
    if (data)
        skeletons[name].reset(data);
    else
        failedSkeletons.insert(name);
    return data;
}

spine::SkeletonData* SpineManager::loadSkeletonData(std::string_view json, const std::string& atlasFile)
{
    auto found = atlases.find(atlasFile);
    if (found == atlases.end()) {
        spine::Atlas* atlas = spine::Atlas::createFromFile(atlasFile, &textureLoader);
        if (!atlas) {
            ax::logError("{}[SpineManager] Failed to load atlas '{}'\n", atlasFile);
            return nullptr;
        }
        // The atlas stays cached even if the skeleton below fails to parse, so other skeletons can
        // share it.
        found = atlases.emplace(atlasFile, std::unique_ptr<spine::Atlas>(atlas)).first;
    }
    spine::EngineAtlasAttachmentLoader loader(found->second.get());
    spine::SkeletonJson reader(&loader);
    reader.setScale(kSkeletonScale);
    // The result is a raw pointer that the caller must own; getSkeletonData() puts it in its
    // cache.
    spine::SkeletonData* data = reader.readSkeletonData(json);
    if (!data)
        ax::logError("{}[SpineManager] Failed to load skeleton data: {}\n", reader.getError());
    return data;
}

}
