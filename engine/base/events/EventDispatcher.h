#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "base/HashLookup.h"
#include "base/Object.h"
#include "base/RetainedVector.h"

namespace ax {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventMouse;
class EventTouch;
class Node;
class Scene;
class Touch;

// Holds every registered listener and delivers events to them. A listener has either a fixed priority
// (lower first; negative before, positive after the scene-graph listeners) or scene-graph priority,
// bound to a node, with nodes drawn in front hearing events first. Orders are rebuilt lazily at the
// next dispatch of an id; changes made during a dispatch are applied when the outermost one ends.
// Touch and mouse events are delivered camera by camera. Main thread only.
class EventDispatcher : public Object {
public:
    // Sees every event that passes the enabled check, before its listeners do.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void eventDispatched(const Event& event) = 0;
    };

    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int32_t fixedPriority);
    // Returns the listener also when it was not registered (an empty callback).
    EventListenerCustom* addCustomEventListener(std::string_view eventName, std::function<void(EventCustom*)> callback);

    void removeEventListener(EventListener* listener);
    void removeCustomEventListeners(std::string_view eventName);
    void removeListenersWithId(std::string_view listenerId);
    void removeAllListeners();

    void removeListenersOfNode(Node* node, bool recursive = false);
    void pauseListenersOfNode(Node* node, bool recursive = false);
    void resumeListenersOfNode(Node* node, bool recursive = false);
    // The node's or a descendant's drawing order may have changed.
    void markNodeDirty(Node* node);

    void setEnabled(bool enable) { enabled = enable; }
    bool isEnabled() const { return enabled; }

    void dispatchEvent(Event* event, bool forced = false);
    void dispatchCustomEvent(std::string_view eventName, void* userData = nullptr, bool forced = false);

    bool hasListeners(std::string_view listenerId) const { return listenerLists.contains(listenerId); }

    void setObserver(Observer* newObserver) { observer = newObserver; }

private:
    using ListenerVector = std::vector<EventListener*>;
    // Answers true to end the walk.
    using Delivery = std::function<bool(EventListener*)>;

    void setListenersOfNodePaused(Node* node, bool paused, bool recursive);

    enum DirtyFlags : uint32_t {
        NONE = 0,
        FIXED_PRIORITY = 1,
        SCENE_GRAPH_PRIORITY = 2,
    };

    struct ListenerLists {
        std::unique_ptr<ListenerVector> fixedListeners;
        std::unique_ptr<ListenerVector> sceneGraphListeners;
        // Leading fixed listeners with a negative priority, after a sort.
        int64_t positiveStart = 0;

        bool empty() const;
    };

    // One touch event's walk state.
    struct TouchWalk {
        Touch* touch = nullptr;
        std::vector<Touch*> remaining;
        size_t position = 0;
        bool bothKinds = false;
        bool swallowed = false;
    };

    bool admit(EventListener* listener);
    void addListener(EventListener* listener);
    void registerListener(EventListener* listener);
    void markDirty(std::string_view listenerId, uint32_t flags);
    void refreshDirtyNodes();
    void unbindListenerFromNode(Node* node, EventListener* listener);
    bool takeOutOfList(ListenerVector* list, EventListener* listener);
    void eraseRecordIfEmpty(const std::string& listenerId);
    bool isPendingRemoval(const EventListener* listener) const;

    void sortListeners(std::string_view listenerId);
    void sortFixedPriorityListeners(ListenerLists& lists);
    void sortSceneGraphListeners(ListenerLists& lists, Scene* scene);
    void rankNodes(Node* node, bool isRoot);
    // Ranks the leading children with a negative local z-order; returns where the run ends.
    size_t rankNegativeRun(const RetainedVector<Node>& children);

    void deliver(Event* event);
    void deliverToListeners(ListenerLists& lists, const Delivery& delivery);
    void deliverByCamera(ListenerLists& lists, const Delivery& delivery);
    void dispatchTouchEvent(EventTouch* event);
    void dispatchMouseEvent(EventMouse* event);
    bool deliverTouchOneByOne(EventListener* listener, EventTouch* event, TouchWalk& walk);
    bool deliverTouchAllAtOnce(EventListener* listener, EventTouch* event, TouchWalk& walk);
    bool deliverMouse(EventListener* listener, EventMouse* event);

    void applyPendingChanges(Event* event);
    void dropUnregistered(std::string_view listenerId, ListenerVector& released);
    void registerPendingAdds();
    void applyPendingRemovals(ListenerVector& released);
    void eraseEmptyRecords();
    ListenerLists* find(std::string_view listenerId);

    hlookup::string_map<std::unique_ptr<ListenerLists>> listenerLists;
    hlookup::string_map<uint32_t> dirtyFlags;
    tsl::robin_map<Node*, std::unique_ptr<ListenerVector>> nodeListeners;
    tsl::robin_map<Node*, int32_t> nodeRanks;
    // Filled and emptied within one ranking walk; -0 and +0 compare equal, so they share a bucket.
    std::map<float, std::vector<Node*>> globalZBuckets;
    ListenerVector pendingAdds;
    ListenerVector pendingRemovals;
    std::set<Node*> dirtyNodes;
    int32_t dispatchDepth = 0;
    bool enabled = false;
    int32_t rankCounter = 0;
    std::set<std::string, std::less<>> keptListenerIds;
    Observer* observer = nullptr;
};

}
