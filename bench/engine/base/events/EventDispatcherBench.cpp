/*
 * Measures two costs of listeners tied to scene nodes: sending a mouse move to 200 of them, and
 * ordering the listeners of a 10000-node scene again before each dispatch. Both start from a
 * running scene on a view without a window, and destroy the director at the end.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "../BenchRenderView.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventMouse.h"
#include "base/Node.h"
#include "base/Scene.h"

namespace {

using ax::bench::BenchRenderView;

// Takes the scene through one turn of the main loop, so it is already running when the callers add
// nodes and listeners.
ax::Scene* runScene()
{
    ax::Director* director = ax::Director::getInstance();
    auto* view = new BenchRenderView();
    director->setRenderView(view);
    view->release();
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop();
    return scene;
}

void mouseMoveThroughSceneGraphListeners(benchmark::State& state)
{
    ax::Scene* scene = runScene();
    scene->addChild(ax::Camera::create());
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    int moves = 0;
    for (int i = 0; i < 200; ++i) {
        ax::Node* node = ax::Node::create();
        scene->addChild(node);
        auto* listener = ax::EventListenerMouse::create();
        // The listeners hold a reference to the local counter, so they must not be called after
        // this function returns.
        listener->onMouseMove = [&moves](ax::EventMouse*) {
            ++moves;
            return false;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    // One event object serves every iteration, which keeps building it out of the time.
    ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    for (auto _ : state) {
        event.setCursorPosition(10.0f, 20.0f);
        dispatcher->dispatchEvent(&event);
    }
    benchmark::DoNotOptimize(moves);
    ax::Director::destroyInstance();
}
BENCHMARK(mouseMoveThroughSceneGraphListeners)->Unit(benchmark::kMicrosecond);

// 10 000 nodes, 500 of them with a listener, re-ranked at every dispatch.
void resortOfALargeScene(benchmark::State& state)
{
    ax::Scene* scene = runScene();
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    std::vector<ax::Node*> listened;
    for (int group = 0; group < 100; ++group) {
        ax::Node* parent = ax::Node::create();
        scene->addChild(parent);
        for (int i = 0; i < 99; ++i) {
            ax::Node* child = ax::Node::create();
            // Z orders cycle through -1, 0 and 1, so drawing order differs from the order of
            // adding.
            parent->addChildWithZOrder(child, (i % 3) - 1);
            // Picks i = 0, 20, 40, 60 and 80: five per group, 500 over 100 groups.
            if (i % 20 == 0)
                listened.push_back(child);
        }
    }
    for (ax::Node* node : listened) {
        auto* listener = ax::EventListenerCustom::create("resort", [](ax::EventCustom*) {});
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    for (auto _ : state) {
        // Without this mark, later dispatches could reuse the order already worked out.
        dispatcher->markNodeDirty(listened.front());
        dispatcher->dispatchCustomEvent("resort");
    }
    state.counters["listener_nodes"] = double(listened.size());
    ax::Director::destroyInstance();
}
BENCHMARK(resortOfALargeScene)->Unit(benchmark::kMillisecond);

}
