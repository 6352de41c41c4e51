#include "base/Scene.h"

namespace ax {

Scene* Scene::create()
{
    auto* scene = new Scene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

void Scene::render(Renderer*, const Mat4&, const Mat4*) {}

void Scene::stepWorld(float) {}

}
