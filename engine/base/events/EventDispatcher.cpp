/*
 * Keeps event listeners by listener id and hands events to the matching ones in order: negative
 * fixed priorities, then listeners bound to nodes, topmost first, then positive fixed priorities.
 * An add or removal made inside a callback is queued while dispatchDepth is above zero, and
 * applyPendingChanges carries it out when the outermost dispatch ends. Sorting is lazy: changes
 * set dirty flags, and the next dispatch of that id sorts. Touch and mouse events go camera by
 * camera, other events straight through the lists. The dispatcher holds one reference for each
 * registration and gives it back on removal.
 */
#include "base/events/EventDispatcher.h"

#include <algorithm>
#include <cmath>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventListenerMouse.h"
#include "base/events/EventListenerTouchAllAtOnce.h"
#include "base/events/EventListenerTouchOneByOne.h"
#include "base/events/EventMouse.h"
#include "base/events/EventTouch.h"
#include "base/Log.h"
#include "base/Node.h"
#include "base/RetainedVector.h"
#include "base/Scene.h"
#include "base/StartupConstants.h"
#include "ui/ProtectedNode.h"

namespace ax {

namespace {

constexpr size_t kListenerListCapacity = 100;
constexpr size_t kPendingCapacity = 50;

// Checked again at each step of a walk straight through a list, so a listener that an earlier
// callback disabled, paused or removed is skipped.
bool isEligible(const EventListener* listener)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// Custom events go to custom listeners only and the reverse, so a custom event named like an engine
// id never reaches a listener that would read it as another kind.
bool acceptsEvent(const EventListener* listener, const Event* event)
{
    return (listener->getType() == EventListener::Type::CUSTOM) == (event->getType() == Event::Type::CUSTOM);
}

// Touch ends in the default branch because it has two listener ids, one for each touch listener
// kind; callers treat it before asking here. A custom event's id is a view into the event's own
// name, so it must not outlive the event.
std::string_view listenerIdOf(const Event* event)
{
    switch (event->getType()) {
    case Event::Type::KEYBOARD: return listenerIds::keyboard;
    case Event::Type::ACCELERATION: return listenerIds::acceleration;
    case Event::Type::MOUSE: return listenerIds::mouse;
    case Event::Type::FOCUS: return listenerIds::focusEvent;
    case Event::Type::GAME_CONTROLLER: return listenerIds::controller;
    case Event::Type::CUSTOM: return static_cast<const EventCustom*>(event)->getEventName();
    default: return {};
    }
}

template <typename T>
bool contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool eraseFirst(std::vector<EventListener*>& list, const EventListener* listener)
{
    const auto found = std::find(list.begin(), list.end(), listener);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

void freeIfEmpty(std::unique_ptr<std::vector<EventListener*>>& list)
{
    if (list && list->empty())
        list.reset();
}

// Gives back one reference for each entry; the caller must have taken the listeners out of the
// lists first, as a release may destroy them.
void releaseAll(const std::vector<EventListener*>& listeners)
{
    for (EventListener* listener : listeners)
        listener->release();
}


// Puts the visiting camera back however a pointer walk ends: null, or the outer walk's camera when a
// callback dispatched a pointer event of its own.
class VisitingCameraScope {
public:
    VisitingCameraScope() : previous(Camera::getVisitingCamera()) {}
    ~VisitingCameraScope() { Camera::setVisitingCamera(previous); }
    VisitingCameraScope(const VisitingCameraScope&) = delete;
    VisitingCameraScope& operator=(const VisitingCameraScope&) = delete;

private:
    Camera* previous;
};

}

bool EventDispatcher::ListenerLists::empty() const
{
    return (!fixedListeners || fixedListeners->empty()) && (!sceneGraphListeners || sceneGraphListeners->empty());
}

EventDispatcher::EventDispatcher()
    : keptListenerIds{"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"}
{
    pendingAdds.reserve(kPendingCapacity);
    pendingRemovals.reserve(kPendingCapacity);
}

EventDispatcher::~EventDispatcher()
{
    // The kept ids are dropped first, or removeAllListeners would leave their listeners
    // registered.
    keptListenerIds.clear();
    removeAllListeners();
}

// Common gate for both ways of adding: an unavailable listener is refused silently, a second
// registration with a log line.
bool EventDispatcher::admit(EventListener* listener)
{
    if (!listener->isAvailable())
        return false;
    // A listener removed and added again within one dispatch is not marked registered yet, so the
    // queue has to be searched too.
    if (listener->isRegistered() || contains(pendingAdds, listener)) {
        logError("{}[EventDispatcher] Listener for {} is already registered\n", listener->getListenerId());
        return false;
    }
    return true;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        logError("{}[EventDispatcher] A scene-graph listener needs a listener and a node\n");
        return;
    }
    if (!admit(listener))
        return;
    listener->node = node;
    listener->fixedPriority = 0;
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int32_t fixedPriority)
{
    if (!listener)
        return;
    if (fixedPriority == 0) {
        logError("{}[EventDispatcher] Fixed priority 0 is kept for scene-graph listeners; {} not registered\n",
                 listener->getListenerId());
        return;
    }
    if (!admit(listener))
        return;
    listener->node = nullptr;
    listener->fixedPriority = fixedPriority;
    listener->paused = false;
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(std::string_view eventName,
                                                             std::function<void(EventCustom*)> callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    if (listener && listener->isAvailable())
        addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::addListener(EventListener* listener)
{
    // Removed earlier in this dispatch and added again: it stays unregistered until the removal is
    // applied, so the rest of the dispatch skips its old place in the list.
    listener->registered = !isPendingRemoval(listener);
    // A push into a list being walked would change its length, so adds made during a dispatch wait
    // for registerPendingAdds.
    if (dispatchDepth != 0)
        pendingAdds.push_back(listener);
    else
        registerListener(listener);
    // This is the dispatcher's own reference, one for each registration. It passes from the queue
    // to the list without a second retain.
    listener->retain();
}

// Files a listener in its id's record, in the list chosen by priority, and marks that half for
// sorting. A scene-graph listener is entered twice: in the id's list for delivery and under its
// node for pausing, ranking and removal.
void EventDispatcher::registerListener(EventListener* listener)
{
    auto& slot = listenerLists[listener->getListenerId()];
    if (!slot)
        slot = std::make_unique<ListenerLists>();
    const bool sceneGraph = listener->fixedPriority == 0;
    auto& list = sceneGraph ? slot->sceneGraphListeners : slot->fixedListeners;
    if (!list) {
        list = std::make_unique<ListenerVector>();
        list->reserve(kListenerListCapacity);
    }
    list->push_back(listener);
    if (!sceneGraph) {
        markDirty(listener->getListenerId(), FIXED_PRIORITY);
        return;
    }
    markDirty(listener->getListenerId(), SCENE_GRAPH_PRIORITY);
    auto& bound = nodeListeners[listener->node];
    if (!bound)
        bound = std::make_unique<ListenerVector>();
    bound->push_back(listener);
    // The listener of a node that is not running waits paused until resumeListenersOfNode clears
    // the flag.
    if (!listener->node->isRunning())
        listener->paused = true;
}

void EventDispatcher::markDirty(std::string_view listenerId, uint32_t flags)
{
    if (const auto found = dirtyFlags.find(listenerId); found != dirtyFlags.end())
        found.value() |= flags;
    else
        dirtyFlags.emplace(std::string(listenerId), flags);
}

bool EventDispatcher::isPendingRemoval(const EventListener* listener) const
{
    return contains(pendingRemovals, listener);
}

// The map holds the record by pointer, so the result stays valid while other ids are added; null
// means there is no record for this id.
EventDispatcher::ListenerLists* EventDispatcher::find(std::string_view listenerId)
{
    const auto found = listenerLists.find(listenerId);
    return found == listenerLists.end() ? nullptr : found->second.get();
}

// Drops the node's entry with its last listener: rankNodes and markNodeDirty take the presence of
// an entry as the sign that a node has listeners.
void EventDispatcher::unbindListenerFromNode(Node* node, EventListener* listener)
{
    const auto found = nodeListeners.find(node);
    if (found == nodeListeners.end())
        return;
    eraseFirst(*found->second, listener);
    if (found->second->empty())
        nodeListeners.erase(found);
}

// Takes a listener out of one list and reports whether it was there. During a dispatch it stays in
// place, marked unregistered so that walks pass over it, and is queued; its reference is then
// given back in applyPendingChanges. Outside a dispatch the caller has to release it.
bool EventDispatcher::takeOutOfList(ListenerVector* list, EventListener* listener)
{
    if (!list || !contains(*list, listener))
        return false;
    listener->registered = false;
    if (listener->node) {
        unbindListenerFromNode(listener->node, listener);
        listener->node = nullptr;
    }
    if (dispatchDepth != 0) {
        pendingRemovals.push_back(listener);
        return true;
    }
    eraseFirst(*list, listener);
    return true;
}

void EventDispatcher::eraseRecordIfEmpty(const std::string& listenerId)
{
    const auto found = listenerLists.find(listenerId);
    if (found == listenerLists.end())
        return;
    freeIfEmpty(found.value()->fixedListeners);
    freeIfEmpty(found.value()->sceneGraphListeners);
    if (!found->second->empty())
        return;
    dirtyFlags.erase(listenerId);
    listenerLists.erase(found);
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener)
        return;
    // First: a listener added again after its removal in this dispatch is also still in its list.
    if (eraseFirst(pendingAdds, listener)) {
        listener->registered = false;
        listener->node = nullptr;
        listener->release();
        return;
    }
    // Already taken out in this dispatch; a second entry in the queue would release it twice.
    if (isPendingRemoval(listener))
        return;
    const std::string listenerId = listener->getListenerId();
    if (ListenerLists* lists = find(listenerId)) {
        const bool inSceneGraph = takeOutOfList(lists->sceneGraphListeners.get(), listener);
        if (inSceneGraph || takeOutOfList(lists->fixedListeners.get(), listener)) {
            // positiveStart depends on how many negative priorities precede it, so a removal calls
            // for a new sort as well.
            markDirty(listenerId, inSceneGraph ? SCENE_GRAPH_PRIORITY : FIXED_PRIORITY);
            eraseRecordIfEmpty(listenerId);
            if (dispatchDepth == 0)
                listener->release();
            return;
        }
    }
}

void EventDispatcher::removeCustomEventListeners(std::string_view eventName)
{
    removeListenersWithId(eventName);
}

// Removes a whole id at once. Outside a dispatch the record goes immediately; during one each
// listener is only marked and queued, and the lists stay as they are. Queued adds of the id are
// dropped in both cases.
void EventDispatcher::removeListenersWithId(std::string_view id)
{
    // Copied because the view may point into a name that is destroyed with the listeners or the
    // record.
    const std::string listenerId(id);
    ListenerVector released;
    if (ListenerLists* lists = find(listenerId)) {
        for (ListenerVector* list : {lists->sceneGraphListeners.get(), lists->fixedListeners.get()}) {
            if (!list)
                continue;
            for (EventListener* listener : *list) {
                listener->registered = false;
                if (listener->node) {
                    unbindListenerFromNode(listener->node, listener);
                    listener->node = nullptr;
                }
                // Applied when the dispatch ends, whichever id it is delivering.
                if (dispatchDepth != 0 && !isPendingRemoval(listener))
                    pendingRemovals.push_back(listener);
            }
            if (dispatchDepth == 0)
                released.insert(released.end(), list->begin(), list->end());
        }
        dirtyFlags.erase(listenerId);
        if (dispatchDepth == 0)
            listenerLists.erase(listenerId);
    }
    std::erase_if(pendingAdds, [&](EventListener* listener) {
        if (listener->getListenerId() != listenerId)
            return false;
        listener->registered = false;
        listener->node = nullptr;
        released.push_back(listener);
        return true;
    });
    releaseAll(released);
}

void EventDispatcher::removeAllListeners()
{
    // Ids are collected first because removeListenersWithId erases from the map walked here. An id
    // that is in the lists and in the queue appears twice; the second call finds nothing more to
    // do.
    std::vector<std::string> removed;
    bool keptPresent = false;
    for (const auto& [listenerId, lists] : listenerLists) {
        if (keptListenerIds.contains(listenerId))
            keptPresent = true;
        else
            removed.push_back(listenerId);
    }
    for (const EventListener* listener : pendingAdds) {
        if (!keptListenerIds.contains(listener->getListenerId()))
            removed.push_back(listener->getListenerId());
    }
    for (const std::string& listenerId : removed)
        removeListenersWithId(listenerId);
    if (!keptPresent && dispatchDepth == 0)
        listenerLists.clear();
}

void EventDispatcher::removeListenersOfNode(Node* node, bool recursive)
{
    // These hold bare node pointers, which must not stay behind when the node is destroyed.
    nodeRanks.erase(node);
    dirtyNodes.erase(node);
    if (const auto found = nodeListeners.find(node); found != nodeListeners.end()) {
        // Walked from a copy: each removal takes the listener out of the node's own list and
        // erases that list with the last one.
        const ListenerVector bound = *found->second;
        for (EventListener* listener : bound)
            removeEventListener(listener);
    }
    ListenerVector released;
    // Listeners added during the current dispatch are not bound to the node yet and are found only
    // by their node field.
    std::erase_if(pendingAdds, [&](EventListener* listener) {
        if (listener->node != node)
            return false;
        listener->node = nullptr;
        listener->registered = false;
        released.push_back(listener);
        return true;
    });
    releaseAll(released);
    if (recursive) {
        for (Node* child : node->getChildren())
            removeListenersOfNode(child, true);
    }
}

void EventDispatcher::pauseListenersOfNode(Node* node, bool recursive)
{
    setListenersOfNodePaused(node, true, recursive);
}

void EventDispatcher::resumeListenersOfNode(Node* node, bool recursive)
{
    setListenersOfNodePaused(node, false, recursive);
}

void EventDispatcher::setListenersOfNodePaused(Node* node, bool paused, bool recursive)
{
    if (const auto found = nodeListeners.find(node); found != nodeListeners.end()) {
        for (EventListener* listener : *found->second)
            listener->paused = paused;
    }
    for (EventListener* listener : pendingAdds) {
        if (listener->node == node)
            listener->paused = paused;
    }
    // A resumed node may have moved while paused: rank it again at the next dispatch.
    if (!paused)
        markNodeDirty(node);
    if (recursive) {
        for (Node* child : node->getChildren())
            setListenersOfNodePaused(child, paused, true);
    }
}

// Marks the whole subtree, since moving a node changes the drawing place of its descendants too.
// Nodes without listeners are not stored, yet their children are still visited.
void EventDispatcher::markNodeDirty(Node* node)
{
    if (!node)
        return;
    if (nodeListeners.contains(node))
        dirtyNodes.insert(node);
    for (Node* child : node->getChildren())
        markNodeDirty(child);
}

// Translates marked nodes into the listener ids they affect, so several moves between two events
// cost one sort per id. A node whose listeners have gone meanwhile is skipped.
void EventDispatcher::refreshDirtyNodes()
{
    for (Node* node : dirtyNodes) {
        const auto found = nodeListeners.find(node);
        if (found == nodeListeners.end())
            continue;
        for (const EventListener* listener : *found->second)
            markDirty(listener->getListenerId(), SCENE_GRAPH_PRIORITY);
    }
    dirtyNodes.clear();
}

void EventDispatcher::sortListeners(std::string_view listenerId)
{
    const auto flags = dirtyFlags.find(listenerId);
    if (flags == dirtyFlags.end() || flags->second == NONE)
        return;
    const uint32_t dirty = flags->second;
    // Cleared before sorting: without a running scene the flag is set again below, and clearing
    // later would wipe it out.
    flags.value() = NONE;
    ListenerLists* lists = find(listenerId);
    if ((dirty & FIXED_PRIORITY) && lists)
        sortFixedPriorityListeners(*lists);
    if (!(dirty & SCENE_GRAPH_PRIORITY))
        return;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) {
        // Sorted once a scene runs.
        markDirty(listenerId, SCENE_GRAPH_PRIORITY);
        return;
    }
    if (lists)
        sortSceneGraphListeners(*lists, scene);
}

void EventDispatcher::sortFixedPriorityListeners(ListenerLists& lists)
{
    if (!lists.fixedListeners)
        return;
    ListenerVector& list = *lists.fixedListeners;
    // Stable, so equal priorities keep their order. Priorities 5, -1, 2, -3 become -3, -1, 2, 5
    // and positiveStart is 2, the index where delivery resumes after the scene-graph listeners.
    std::stable_sort(list.begin(), list.end(), [](const EventListener* a, const EventListener* b) {
        return a->fixedPriority < b->fixedPriority;
    });
    const auto firstPositive = std::find_if(list.begin(), list.end(),
                                            [](const EventListener* listener) { return listener->fixedPriority >= 0; });
    lists.positiveStart = firstPositive - list.begin();
}

// Ranks the nodes of the whole scene in drawing order, then sorts this id's listeners by falling
// rank, so the node drawn last is asked first. Listeners on the same node keep their order.
void EventDispatcher::sortSceneGraphListeners(ListenerLists& lists, Scene* scene)
{
    if (!lists.sceneGraphListeners)
        return;
    rankCounter = 0;
    nodeRanks.clear();
    rankNodes(scene, true);

    ListenerVector& list = *lists.sceneGraphListeners;
    std::vector<std::pair<int32_t, EventListener*>> ranked;
    ranked.reserve(list.size());
    for (EventListener* listener : list) {
        // Nodes outside the running scene rank 0 and so come last.
        const auto [rank, inserted] = nodeRanks.try_emplace(listener->node, 0);
        ranked.emplace_back(rank->second, listener);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < ranked.size(); ++i)
        list[i] = ranked[i].second;
}

// Needs children sorted by local z-order: it ranks the leading ones below 0, with their subtrees,
// and returns the index where the rest begin.
size_t EventDispatcher::rankNegativeRun(const RetainedVector<Node>& children)
{
    size_t i = 0;
    for (; i < children.size(); ++i) {
        Node* child = children.at(i);
        if (!child || child->getLocalZOrder() >= 0)
            break;
        rankNodes(child, false);
    }
    return i;
}

// Walks the tree in drawing order: children below z-order 0, the node itself, then the others.
// Only nodes with listeners are noted, grouped by global z-order; the root call then numbers them
// group by group. With a child A at -1 and B at 1 under P, all in one group, the ranks are A 1, P
// 2, B 3, so B is asked first.
void EventDispatcher::rankNodes(Node* node, bool isRoot)
{
    // A widget's own parts are ranked where they are drawn: protected children beside the ordinary ones.
    auto* owner = dynamic_cast<ProtectedNode*>(node);
    if (owner)
        owner->sortAllProtectedChildren();
    // Sorting comes first because the split at z-order 0 relies on it.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    size_t i = rankNegativeRun(children);
    size_t own = owner ? rankNegativeRun(owner->getProtectedChildren()) : 0;
    if (nodeListeners.contains(node)) {
        const float globalZ = node->getGlobalZOrder();
        // NaN equals no key, not even itself, so it is filed under 0.
        globalZBuckets[std::isnan(globalZ) ? 0.0f : globalZ].push_back(node);
    }
    for (; i < children.size(); ++i) {
        if (Node* child = children.at(i))
            rankNodes(child, false);
    }
    if (owner) {
        const auto& ownChildren = owner->getProtectedChildren();
        for (; own < ownChildren.size(); ++own)
            rankNodes(ownChildren.at(own), false);
    }
    if (!isRoot)
        return;
    for (const auto& [globalZ, nodes] : globalZBuckets) {
        for (Node* ranked : nodes)
            nodeRanks[ranked] = ++rankCounter;
    }
    globalZBuckets.clear();
}

// Entry point for events, also from inside a callback. A disabled dispatcher lets only forced
// events through. The depth is raised around the delivery and lowered again when a callback
// throws; left too high, it would keep later adds and removals in the queue.
void EventDispatcher::dispatchEvent(Event* event, bool forced)
{
    if (!enabled && !forced)
        return;
    if (observer)
        observer->eventDispatched(*event);
    refreshDirtyNodes();
    ++dispatchDepth;
    try {
        deliver(event);
    } catch (...) {
        // Applied while the depth still counts this dispatch, so a nested one leaves the queues to
        // the outermost.
        applyPendingChanges(event);
        --dispatchDepth;
        throw;
    }
    --dispatchDepth;
}

void EventDispatcher::deliver(Event* event)
{
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    if (event->getType() == Event::Type::MOUSE) {
        dispatchMouseEvent(static_cast<EventMouse*>(event));
        return;
    }
    const std::string_view listenerId = listenerIdOf(event);
    sortListeners(listenerId);
    if (ListenerLists* lists = find(listenerId)) {
        deliverToListeners(*lists, [event](EventListener* listener) {
            if (!acceptsEvent(listener, event) || !listener->getOnEvent())
                return false;
            event->setCurrentTarget(listener->node);
            listener->getOnEvent()(event);
            return event->isStopped();
        });
    }
    applyPendingChanges(event);
}

void EventDispatcher::dispatchCustomEvent(std::string_view eventName, void* userData, bool forced)
{
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event, forced);
}

// Walks by index: a nested dispatch of the same id may re-sort the list, but nothing changes its
// length until the outermost dispatch ends.
void EventDispatcher::deliverToListeners(ListenerLists& lists, const Delivery& delivery)
{
    ListenerVector* fixed = lists.fixedListeners.get();
    size_t i = 0;
    if (fixed) {
        for (; i < size_t(lists.positiveStart) && i < fixed->size(); ++i) {
            if (isEligible((*fixed)[i]) && delivery((*fixed)[i]))
                return;
        }
    }
    if (ListenerVector* sceneGraph = lists.sceneGraphListeners.get()) {
        for (size_t j = 0; j < sceneGraph->size(); ++j) {
            if (isEligible((*sceneGraph)[j]) && delivery((*sceneGraph)[j]))
                return;
        }
    }
    if (fixed) {
        for (; i < fixed->size(); ++i) {
            if (isEligible((*fixed)[i]) && delivery((*fixed)[i]))
                return;
        }
    }
}

// Same order as deliverToListeners, but scene-graph listeners are asked once per visible camera,
// last camera first. A listener whose node two cameras see can be called for both, unless a
// delivery returns true before. Without a running scene the scene-graph part is left out.
void EventDispatcher::deliverByCamera(ListenerLists& lists, const Delivery& delivery)
{
    ListenerVector* fixed = lists.fixedListeners.get();
    size_t i = 0;
    if (fixed) {
        for (; i < size_t(lists.positiveStart) && i < fixed->size(); ++i) {
            if (isEligible((*fixed)[i]) && delivery((*fixed)[i]))
                return;
        }
    }
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene && lists.sceneGraphListeners) {
        // Eligibility is settled here for the whole walk. A listener removed later stays in this
        // copy, but it has lost its registration and is passed over.
        ListenerVector sceneGraph;
        sceneGraph.reserve(lists.sceneGraphListeners->size());
        std::copy_if(lists.sceneGraphListeners->begin(), lists.sceneGraphListeners->end(),
                     std::back_inserter(sceneGraph), isEligible);
        // Held for the walk: a callback may take a camera out of the scene and destroy it.
        RetainedVector<Camera> cameras;
        cameras.reserve(scene->getCameras().size());
        for (Camera* camera : scene->getCameras())
            cameras.pushBack(camera);
        VisitingCameraScope visiting;
        for (size_t c = cameras.size(); c-- > 0;) {
            Camera* camera = cameras.at(c);
            if (!camera->isVisible())
                continue;
            Camera::setVisitingCamera(camera);
            const uint16_t flag = camera->getCameraFlag();
            for (EventListener* listener : sceneGraph) {
                if (listener->node && (listener->node->getCameraVisibilityBits() & flag) && delivery(listener))
                    return;
            }
        }
    }
    if (fixed) {
        for (; i < fixed->size(); ++i) {
            if (isEligible((*fixed)[i]) && delivery((*fixed)[i]))
                return;
        }
    }
}

// Serves one-by-one listeners first, touch by touch, then hands the touches nobody swallowed to
// the all-at-once listeners together.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    sortListeners(listenerIds::touchOneByOne);
    sortListeners(listenerIds::touchAllAtOnce);
    // Both records stay valid through the callbacks, since lists and records are only erased when
    // the outermost dispatch ends.
    ListenerLists* oneByOne = find(listenerIds::touchOneByOne);
    ListenerLists* allAtOnce = find(listenerIds::touchAllAtOnce);
    if (!oneByOne && !allAtOnce)
        return;

    TouchWalk walk;
    walk.bothKinds = oneByOne && allAtOnce;
    // Walked from a copy: a callback may add touches to the event.
    const std::vector<Touch*> touches = event->getTouches();
    walk.remaining = touches;
    if (oneByOne) {
        for (Touch* touch : touches) {
            walk.touch = touch;
            walk.swallowed = false;
            deliverByCamera(*oneByOne, [&](EventListener* listener) { return deliverTouchOneByOne(listener, event, walk); });
            // The pending changes were applied when the event stopped, so the lists may be gone
            // and must not be touched.
            if (event->isStopped())
                return;
            // position points at the current touch in remaining. Of touches A, B, C with B
            // swallowed, A moves it to 1, B is erased there and C slides into its place; A and C
            // are left.
            if (!walk.swallowed)
                ++walk.position;
        }
    }
    if (allAtOnce && !walk.remaining.empty()) {
        deliverByCamera(*allAtOnce, [&](EventListener* listener) { return deliverTouchAllAtOnce(listener, event, walk); });
        if (event->isStopped())
            return;
    }
    applyPendingChanges(event);
}

// Offers one touch to one listener and returns true when no further listener of this walk may have
// it. A touch belongs to the listeners that claimed it at BEGAN; later phases reach only those.
bool EventDispatcher::deliverTouchOneByOne(EventListener* base, EventTouch* event, TouchWalk& walk)
{
    // The type is checked before the cast, because a listener is filed by its id alone.
    if (!base->registered || base->getType() != EventListener::Type::TOUCH_ONE_BY_ONE)
        return false;
    auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
    event->setCurrentTarget(listener->node);
    bool claimed = false;
    switch (event->getEventCode()) {
    case EventTouch::EventCode::BEGAN:
        if (listener->onTouchBegan) {
            claimed = listener->onTouchBegan(walk.touch, event);
            // The callback may have removed its own listener, which must not gain a claim after
            // that.
            if (claimed && listener->registered)
                listener->claimTouch(walk.touch);
        }
        break;
    case EventTouch::EventCode::MOVED:
        claimed = listener->hasClaimed(walk.touch);
        if (claimed && listener->onTouchMoved)
            listener->onTouchMoved(walk.touch, event);
        break;
    case EventTouch::EventCode::ENDED:
    case EventTouch::EventCode::CANCELLED: {
        claimed = listener->hasClaimed(walk.touch);
        if (!claimed)
            break;
        const bool ended = event->getEventCode() == EventTouch::EventCode::ENDED;
        const auto& callback = ended ? listener->onTouchEnded : listener->onTouchCancelled;
        if (callback)
            callback(walk.touch, event);
        if (listener->registered)
            listener->releaseTouch(walk.touch);
        break;
    }
    }
    if (event->isStopped()) {
        applyPendingChanges(event);
        return true;
    }
    // A listener removed by its own callback still swallows the touch it claimed: a button whose click
    // rebuilds its menu must not hand that click to what lies beneath.
    if (!claimed || !listener->isConsumingTouches())
        return false;
    // The touch is struck out only when all-at-once listeners follow; otherwise nobody reads
    // remaining.
    if (walk.bothKinds && walk.position < walk.remaining.size()) {
        walk.remaining.erase(walk.remaining.begin() + std::ptrdiff_t(walk.position));
        walk.swallowed = true;
    }
    return true;
}

// Passes on the touches left over from the one-by-one pass. This kind cannot swallow: only a
// stopped event ends the walk.
bool EventDispatcher::deliverTouchAllAtOnce(EventListener* base, EventTouch* event, TouchWalk& walk)
{
    if (!base->registered || base->getType() != EventListener::Type::TOUCH_ALL_AT_ONCE)
        return false;
    auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
    event->setCurrentTarget(listener->node);
    const EventListenerTouchAllAtOnce::TouchesCallback* callback = nullptr;
    switch (event->getEventCode()) {
    case EventTouch::EventCode::BEGAN: callback = &listener->onTouchesBegan; break;
    case EventTouch::EventCode::MOVED: callback = &listener->onTouchesMoved; break;
    case EventTouch::EventCode::ENDED: callback = &listener->onTouchesEnded; break;
    case EventTouch::EventCode::CANCELLED: callback = &listener->onTouchesCancelled; break;
    }
    if (callback && *callback)
        (*callback)(walk.remaining, event);
    if (!event->isStopped())
        return false;
    applyPendingChanges(event);
    return true;
}

void EventDispatcher::dispatchMouseEvent(EventMouse* event)
{
    sortListeners(listenerIds::mouse);
    ListenerLists* lists = find(listenerIds::mouse);
    if (!lists)
        return;
    deliverByCamera(*lists, [&](EventListener* listener) { return deliverMouse(listener, event); });
    if (!event->isStopped())
        applyPendingChanges(event);
}

bool EventDispatcher::deliverMouse(EventListener* base, EventMouse* event)
{
    if (!base->registered || base->getType() != EventListener::Type::MOUSE)
        return false;
    auto* listener = static_cast<EventListenerMouse*>(base);
    event->setCurrentTarget(listener->node);
    const EventListenerMouse::MouseCallback* callback = nullptr;
    switch (event->getMouseEventType()) {
    case EventMouse::MouseEventType::MOUSE_DOWN: callback = &listener->onMouseDown; break;
    case EventMouse::MouseEventType::MOUSE_UP: callback = &listener->onMouseUp; break;
    case EventMouse::MouseEventType::MOUSE_MOVE: callback = &listener->onMouseMove; break;
    case EventMouse::MouseEventType::MOUSE_SCROLL: callback = &listener->onMouseScroll; break;
    default: break;
    }
    const bool handled = callback && *callback && (*callback)(event);
    if (event->isStopped()) {
        applyPendingChanges(event);
        return true;
    }
    // The callback's answer counts only for a consuming listener; otherwise the event goes on to
    // the next one.
    return handled && listener->isConsumingEvents();
}

// Carries out queued changes at the end of the outermost dispatch; a nested one returns at once,
// because outer walks still use the lists. The event's own ids are swept first, then the queue
// takes care of removals under other ids.
void EventDispatcher::applyPendingChanges(Event* event)
{
    if (dispatchDepth > 1)
        return;
    ListenerVector released;
    if (event->getType() == Event::Type::TOUCH) {
        dropUnregistered(listenerIds::touchOneByOne, released);
        dropUnregistered(listenerIds::touchAllAtOnce, released);
    } else {
        dropUnregistered(listenerIdOf(event), released);
    }
    eraseEmptyRecords();

    // Removals first, so a listener removed and added again leaves its old place before taking the new.
    applyPendingRemovals(released);
    registerPendingAdds();
    eraseEmptyRecords();
    // Last: a listener's destruction may reach back into the dispatcher.
    releaseAll(released);
}

void EventDispatcher::dropUnregistered(std::string_view listenerId, ListenerVector& released)
{
    ListenerLists* lists = find(listenerId);
    if (!lists)
        return;
    for (auto* list : {&lists->sceneGraphListeners, &lists->fixedListeners}) {
        if (!*list)
            continue;
        // A listener still in a list but unregistered was removed during the dispatch, even if it
        // was queued to be added again.
        std::erase_if(**list, [&](EventListener* listener) {
            if (listener->registered)
                return false;
            // Taken from the queue here, or applyPendingRemovals would release the listener a
            // second time.
            eraseFirst(pendingRemovals, listener);
            released.push_back(listener);
            return true;
        });
        freeIfEmpty(*list);
    }
}

void EventDispatcher::registerPendingAdds()
{
    if (pendingAdds.empty())
        return;
    ListenerVector adds;
    adds.reserve(kPendingCapacity);
    // Swapped out so the queue is empty again before anything is registered; registerListener does
    // not retain, as addListener already did.
    adds.swap(pendingAdds);
    for (EventListener* listener : adds) {
        listener->registered = true;
        registerListener(listener);
    }
}

void EventDispatcher::applyPendingRemovals(ListenerVector& released)
{
    if (pendingRemovals.empty())
        return;
    ListenerVector removals;
    removals.reserve(kPendingCapacity);
    removals.swap(pendingRemovals);
    for (EventListener* listener : removals) {
        ListenerLists* lists = find(listener->getListenerId());
        bool found = false;
        if (lists) {
            for (auto* list : {&lists->sceneGraphListeners, &lists->fixedListeners}) {
                if (*list && eraseFirst(**list, listener)) {
                    found = true;
                    released.push_back(listener);
                    freeIfEmpty(*list);
                }
            }
        }
        // Each queue entry stands for one reference, so it is given back even when no list holds
        // the listener.
        if (!found)
            released.push_back(listener);
    }
}

void EventDispatcher::eraseEmptyRecords()
{
    for (auto it = listenerLists.begin(); it != listenerLists.end();) {
        if (!it->second->empty()) {
            ++it;
            continue;
        }
        dirtyFlags.erase(it->first);
        it = listenerLists.erase(it);
    }
}

}
