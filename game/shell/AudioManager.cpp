/*
 * Keeps the single audio node, created on first use, and stores the configuration it is given.
 */
#include "shell/AudioManager.h"

namespace kelvor {

namespace {
AudioManager* instance = nullptr;
}

AudioManager* AudioManager::getInstance()
{
    if (instance)
        return instance;
    auto* manager = new AudioManager();
    if (!manager->init()) {
        delete manager;
        return nullptr;
    }
    instance = manager;
    return instance;
}

void AudioManager::destroyInstance()
{
    if (!instance)
        return;
    AudioManager* manager = instance;
    // Cleared before the release, so the pointer never names a node that is being destroyed.
    instance = nullptr;
    manager->release();
}

void AudioManager::configure(const ax::ValueMap& audio)
{
    configuration = audio;
}

void AudioManager::update(float dt)
{
    Node::update(dt);
}

void AudioManager::stopAmbience() {}

}
