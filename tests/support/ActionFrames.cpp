/*
 * Runs actions under test without a running game: an ActionFrames harness passes them to its own
 * manager, and each frame time becomes one manager update. A RecordingAction writes its calls to
 * an event log that it only points to, so the log must outlive it.
 */
#include "support/ActionFrames.h"

#include <fmt/format.h>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/Node.h"
#include "base/PoolManager.h"

namespace ax::test {

std::string progressText(float t)
{
    std::string text = fmt::format("{:.4f}", t);
    // Trimming stops at the point, so zeros before it survive: "100.0000" becomes "100." and then
    // "100". A tiny negative value rounds to "-0.0000" and would end as "-0".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

RecordingAction* RecordingAction::create(float seconds, std::string name, EventLog& log)
{
    auto* action = new RecordingAction();
    action->initWithDuration(seconds);
    action->name = std::move(name);
    action->log = &log;
    action->autorelease();
    return action;
}

void RecordingAction::startWithTarget(Node* newTarget)
{
    ActionInterval::startWithTarget(newTarget);
    log->push_back(name + " start");
}

void RecordingAction::stop()
{
    log->push_back(name + " stop");
    ActionInterval::stop();
}

void RecordingAction::update(float t)
{
    log->push_back(name + " " + progressText(t));
}

ActionFrames::ActionFrames() : node(new Node()) {}

ActionFrames::~ActionFrames()
{
    // Actions go before the node they may run on.
    manager.removeAllActions();
    node->release();
    drainPool();
    // Nodes take their services from the director; each harness gets a fresh one.
    Director::destroyInstance();
}

void ActionFrames::run(Action* action, Node* target)
{
    manager.addAction(action, target ? target : node, false);
}

void ActionFrames::frames(std::initializer_list<float> frameTimes)
{
    for (float dt : frameTimes)
        manager.update(dt);
}

void ActionFrames::drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}
