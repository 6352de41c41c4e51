#pragma once

// The physics space of a zone. Bodies, shapes and composite objects added to it are retained until they
// are removed or the space goes. Changes asked for while the space steps wait, in the order asked, until
// the step is over.

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <chipmunk/chipmunk.h>

#include "base/RetainedVector.h"
#include "world/physics/ChipmunkObject.h"

namespace kelvor {

class ChipmunkBody;
class ChipmunkShape;

class ChipmunkSpace : public ax::Object {
public:
    using BeginFunction = std::function<bool(cpArbiter*, ChipmunkSpace*)>;
    using PreSolveFunction = std::function<bool(cpArbiter*, ChipmunkSpace*)>;
    using PostSolveFunction = std::function<void(cpArbiter*, ChipmunkSpace*)>;
    using SeparateFunction = std::function<void(cpArbiter*, ChipmunkSpace*)>;

    static ChipmunkSpace* create();
    static ChipmunkSpace* fromSpace(const cpSpace* space);
    // The space of the zone being played; set and cleared by the zone. Not retained.
    static ChipmunkSpace* getCurrent();
    static void setCurrent(ChipmunkSpace* space);

    ~ChipmunkSpace() override;

    bool init();

    void add(ChipmunkObject* object);
    void remove(ChipmunkObject* object);
    // At once, or after the running step when the space is locked.
    void smartAdd(ChipmunkObject* object);
    void smartRemove(ChipmunkObject* object);

    void addBody(ChipmunkBody* body);
    void removeBody(ChipmunkBody* body);
    void addShape(ChipmunkShape* shape);
    void removeShape(ChipmunkShape* shape);

    // Four segments on the static body around the rectangle, pushed out by the radius.
    void addBounds(float x, float y, float width, float height, float radius, float elasticity, float friction,
        cpShapeFilter filter, cpCollisionType type);
    void addCollisionHandler(cpCollisionType a, cpCollisionType b, BeginFunction begin, PreSolveFunction preSolve,
        PostSolveFunction postSolve, SeparateFunction separate);

    std::vector<ChipmunkBody*> getBodies();
    // Calls visit with every wrapped body, walking the space itself, so a frame's walk allocates nothing.
    // The space is locked meanwhile: adding or removing goes through smartAdd and smartRemove.
    template <typename Visit>
    void eachBody(Visit&& visit);
    cpVect getGravity();
    void setGravity(cpVect gravity);
    void step(float seconds);
    bool segmentQueryFirst(cpVect start, cpVect end, float radius, cpShapeFilter filter);

    cpSpace* getSpace() const { return space; }
    ChipmunkBody* getStaticBody() const { return staticBody; }
    const ax::RetainedVector<ChipmunkObject>& getChildren() const { return children; }
    size_t getPendingOperationCount() const { return pending.size(); }

private:
    struct HandlerRecord {
        ChipmunkSpace* space;
        BeginFunction begin;
        PreSolveFunction preSolve;
        PostSolveFunction postSolve;
        SeparateFunction separate;
    };
    struct PendingOperation {
        bool adding;
        ChipmunkObject* object;
    };

    ChipmunkSpace() = default;

    static ChipmunkBody* wrapperOf(cpBody* body);
    void detachLibraryObjects();
    void defer(bool adding, ChipmunkObject* object);
    static void flushPending(cpSpace* space, void* key, void* data);
    static cpBool beginTrampoline(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);
    static cpBool preSolveTrampoline(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);
    static void postSolveTrampoline(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);
    static void separateTrampoline(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);

    cpSpace* space = nullptr;
    ChipmunkBody* staticBody = nullptr;
    ax::RetainedVector<ChipmunkObject> children;
    std::vector<std::unique_ptr<HandlerRecord>> handlers;
    // Retained until performed.
    std::vector<PendingOperation> pending;
};

template <typename Visit>
void ChipmunkSpace::eachBody(Visit&& visit)
{
    using Visitor = std::remove_reference_t<Visit>;
    cpSpaceEachBody(
        space,
        [](cpBody* body, void* data) {
            if (ChipmunkBody* wrapper = wrapperOf(body))
                (*static_cast<Visitor*>(data))(wrapper);
        },
        &visit);
}

}
