#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/actions/ActionInterval.h"
#include "base/actions/ActionManager.h"
#include "base/Node.h"

namespace ax::test {

using EventLog = std::vector<std::string>;

// An interval action that writes "<name> start", "<name> <t>" and "<name> stop" to a log; t is printed
// with up to four decimals, so "0.5" and "1" read plainly.
class RecordingAction : public ActionInterval {
public:
    static RecordingAction* create(float seconds, std::string name, EventLog& log);

    RecordingAction* clone() const override { return create(duration, name, *log); }
    RecordingAction* reverse() override { return create(duration, name + " reversed", *log); }
    void startWithTarget(Node* newTarget) override;
    void stop() override;
    void update(float t) override;

private:
    RecordingAction() = default;

    std::string name;
    EventLog* log = nullptr;
};

std::string progressText(float t);

// A node that tells the test when it is freed.
class TrackedNode : public Node {
public:
    explicit TrackedNode(bool& freed) : freed(freed) {}
    ~TrackedNode() override { freed = true; }

private:
    bool& freed;
};

// A standalone action manager and one node to run actions on, fed with frame times. The director the
// node needs is made with the harness and destroyed with it, after the autorelease pool is drained, so
// every object is freed within the test.
class ActionFrames {
public:
    ActionFrames();
    ~ActionFrames();

    ActionFrames(const ActionFrames&) = delete;
    ActionFrames& operator=(const ActionFrames&) = delete;

    void run(Action* action, Node* target = nullptr);
    void frames(std::initializer_list<float> frameTimes);
    void drainPool();

    ActionManager manager;
    Node* node;
    EventLog log;
};

}
