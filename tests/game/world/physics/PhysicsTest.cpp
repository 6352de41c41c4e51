/*
 * Exercises the wrappers around Chipmunk: bodies, shapes, the space, the composite Physical and
 * the debug drawing node. A test builds a Physical, gives it shapes, adds it to the fixture's
 * space, then steps, walks or queries that space and checks both the wrapper's lists and the
 * library's own state. Several tests ask for additions or removals while the space is busy, and
 * expect them to be queued and carried out once the step or walk ends. Objects passed through hold
 * live until TearDown, while the others rely on the autorelease pool or on the space.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/Node.h"
#include "base/PoolManager.h"
#include "world/physics/ChipmunkBody.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"
#include "world/physics/PhysicsDebugNode.h"
#include "support/RecordingDevice.h"

namespace {

using kelvor::ChipmunkBody;
using kelvor::ChipmunkCircleShape;
using kelvor::ChipmunkShape;
using kelvor::ChipmunkSpace;
using kelvor::Physical;

// No group and every category and mask bit set, so a query with this filter is not narrowed by the
// filter's own side.
constexpr cpShapeFilter kAllBits = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};

// Each test gets its own space as the current one; every object it makes is held by the test and released
// at its end, so a missing release shows up under the leak checker.
class PhysicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        space = ChipmunkSpace::create();
        space->retain();
        // useStaticBody is given no space, yet the tests expect it to work on this space's static
        // body, so the current space is set before a test makes its first object.
        ChipmunkSpace::setCurrent(space);
    }

    void TearDown() override
    {
        // The order matters for the last check. The test's own references go first, then the
        // space's, and emptying the pool drops what the create calls left there. Before that the
        // pool could still keep the space alive, and getCurrent would not be null yet.
        for (ax::Object* object : held)
            object->release();
        space->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(ChipmunkSpace::getCurrent(), nullptr) << "the space outlived the test";
    }

    template <typename T>
    T* hold(T* object)
    {
        // This reference is separate from the one in the autorelease pool, so a held object
        // survives a pool that is cleared in the middle of a test. TearDown gives it back, so a
        // test must not release a held object itself.
        object->retain();
        held.push_back(object);
        return object;
    }

    // A dynamic ball resting on a floor at y = 0, so a step always has one contact.
    Physical* ballOnFloor()
    {
        space->setGravity(cpv(0, -1000));
        ChipmunkShape* floor = ChipmunkSegmentShapeOn(cpv(-1000, 0), cpv(1000, 0));
        space->add(floor);
        Physical* ball = hold(Physical::create(nullptr));
        ball->setCircle(10.0f, cpvzero);
        // With a radius of 10 and its centre at 9 the ball reaches 1 below the floor, so the two
        // touch in the very first step and need no time to fall.
        ball->setPosition(cpv(0, 9));
        space->add(ball);
        return ball;
    }

    ChipmunkShape* ChipmunkSegmentShapeOn(cpVect a, cpVect b)
    {
        return kelvor::ChipmunkSegmentShape::create(space->getStaticBody(), a, b, 0.0f);
    }

    ChipmunkSpace* space = nullptr;
    std::vector<ax::Object*> held;
};

// A plain global because the removal callback is passed as a function pointer, which cannot
// capture a local. It carries over between tests, so a test that reads it sets it to zero first.
int removals = 0;
void countRemoval(ax::Object*)
{
    ++removals;
}

TEST_F(PhysicsTest, LibraryObjectsLeadBackToTheirWrappers)
{
    ChipmunkBody* body = hold(ChipmunkBody::create(2.0f, 3.0f));
    ChipmunkCircleShape* circle = hold(ChipmunkCircleShape::create(body, 4.0f, cpvzero));
    // The round trip must give the same wrapper object, not merely an equal one, because library
    // callbacks hand out only the raw pointers.
    EXPECT_EQ(ChipmunkBody::fromBody(body->getBody()), body);
    EXPECT_EQ(ChipmunkShape::fromShape(circle->getShape()), circle);
    EXPECT_EQ(ChipmunkSpace::fromSpace(space->getSpace()), space);
    EXPECT_EQ(space->getStaticBody()->getType(), ChipmunkBody::STATIC);
    EXPECT_EQ(cpSpaceGetStaticBody(space->getSpace()), space->getStaticBody()->getBody());
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
}

TEST_F(PhysicsTest, GravityScaleMultipliesTheSpaceGravity)
{
    space->setGravity(cpv(0, -100));
    const float scales[] = {1.0f, 0.0f, 2.0f};
    std::vector<ChipmunkBody*> bodies;
    for (float scale : scales) {
        ChipmunkBody* body = ChipmunkBody::create(1.0f, 1.0f);
        body->setGravityScale(scale);
        space->add(body);
        bodies.push_back(body);
    }
    space->step(0.5f);
    // Speed after one step is gravity times time times scale: -100 * 0.5 gives -50 at scale 1, 0
    // at scale 0 and -100 at scale 2.
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_NEAR(bodies[i]->getVelocity().y, -50.0 * scales[i], 1e-6) << "scale " << scales[i];
    EXPECT_EQ(space->getBodies().size(), 3u);
}

TEST_F(PhysicsTest, StaticPhysicalAddsAndRemovesOnlyItsShapes)
{
    Physical* block = hold(Physical::create(nullptr));
    block->useStaticBody();
    block->setBox(cpv(80, 80), cpv(40, 40));
    space->add(block);
    // The composite itself and its one shape, never the space's static body.
    EXPECT_EQ(space->getChildren().size(), 2u);
    EXPECT_TRUE(space->getChildren().contains(block));
    EXPECT_FALSE(space->getChildren().contains(space->getStaticBody()));
    // Removing the composite has to take its shape along but must not touch the static body, which
    // belongs to the space and is shared by whatever else is fixed to it.
    space->remove(block);
    EXPECT_TRUE(space->getChildren().empty());
    EXPECT_TRUE(space->getBodies().empty());
}

TEST_F(PhysicsTest, DynamicPhysicalAddsItsBodyAndShapes)
{
    Physical* ball = hold(Physical::create(nullptr));
    ball->setCircle(10.0f, cpvzero);
    space->add(ball);
    // Three children: the composite, its body and its one shape. A Physical on the static body
    // gives only two, since it has no body of its own to add.
    EXPECT_EQ(space->getChildren().size(), 3u);
    ASSERT_EQ(space->getBodies().size(), 1u);
    EXPECT_EQ(space->getBodies()[0], ball->getBody());
    space->remove(ball);
    EXPECT_TRUE(space->getChildren().empty());
}

TEST_F(PhysicsTest, ShapeMakersOnAStaticBodyLeaveTheMomentAlone)
{
    ChipmunkBody* staticBody = space->getStaticBody();
    // Chipmunk gives a static body an infinite moment. The shape makers work out a moment for a
    // moving body from its shapes, and writing such a finite value here would change the body that
    // all fixed shapes share.
    const cpFloat moment = cpBodyGetMoment(staticBody->getBody());
    Physical* physical = hold(Physical::create(nullptr));
    physical->useStaticBody();
    physical->setBox(cpv(80, 80), cpvzero);
    physical->setCircle(20.0f, cpvzero);
    physical->setPolygons({{cpv(0, 0), cpv(10, 0), cpv(0, 10)}}, cpv(80, 80), cpvzero, 0.0f, false);
    EXPECT_EQ(cpBodyGetMoment(staticBody->getBody()), moment);

    Physical* dynamic = hold(Physical::create(nullptr));
    dynamic->setBox(cpv(4, 2), cpvzero);
    // For contrast, a moving body does get the moment of its box: mass 1 and size 4 by 2 give (16
    // + 4) / 12, about 1.667.
    EXPECT_NEAR(cpBodyGetMoment(dynamic->getBody()->getBody()), cpMomentForBox(1, 4, 2), 1e-6);
}

TEST_F(PhysicsTest, ShapesOfNoSizeLeaveAMovingBodyThatTheSpaceCanStep)
{
    // The moment formulas for a circle of radius 0 and a box of size 0 both give 0, and the
    // inverse of that is infinite. The body must end up with a positive moment instead, or the
    // step would work with values that are not finite.
    Physical* dot = hold(Physical::create(nullptr));
    dot->setCircle(0.0f, cpvzero);
    Physical* flat = hold(Physical::create(nullptr));
    flat->setBox(cpv(0, 0), cpvzero);
    space->add(dot);
    space->add(flat);
    EXPECT_GT(cpBodyGetMoment(dot->getBody()->getBody()), 0.0);
    EXPECT_GT(cpBodyGetMoment(flat->getBody()->getBody()), 0.0);
    space->step(1.0f / 60);
    space->remove(dot);
    space->remove(flat);
}

TEST_F(PhysicsTest, RemovingACompositeNotInTheSpaceStillRemovesItsPartsAndReports)
{
    removals = 0;
    Physical* physical = hold(Physical::create(nullptr));
    physical->setCircle(5.0f, cpvzero);
    // The body and the shape are added one by one and the composite is left out, so the space has
    // two children and does not know the Physical itself. The list is handed to
    // releaseChipmunkObjects once the space has the parts.
    std::vector<kelvor::ChipmunkObject*> parts = physical->getChipmunkObjects();
    for (kelvor::ChipmunkObject* part : parts)
        space->add(part);
    kelvor::releaseChipmunkObjects(parts);
    EXPECT_EQ(space->getChildren().size(), 2u);

    physical->removeFromSpace(&countRemoval);
    EXPECT_TRUE(space->getChildren().empty());
    EXPECT_EQ(removals, 0) << "a Physical without owner has no one to call";

    ax::Object owner;
    Physical* owned = hold(Physical::create(&owner));
    owned->setCircle(5.0f, cpvzero);
    // This one was never added to the space, yet the callback still runs, because it has an owner
    // to report to. Afterwards the Physical has neither body nor shapes, unlike after a plain
    // remove, which leaves them in place to be added again.
    owned->removeFromSpace(&countRemoval);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(owned->getBody(), nullptr);
    EXPECT_TRUE(owned->getShapes().empty());
}

TEST_F(PhysicsTest, RemovalDuringAStepWaitsForItsEndAndHappensOnce)
{
    Physical* ball = ballOnFloor();
    ax::Object owner;
    Physical* victim = hold(Physical::create(&owner));
    victim->setCircle(10.0f, cpv(0, 0));
    victim->setPosition(cpv(500, 9));
    space->add(victim);
    removals = 0;
    size_t childrenDuringStep = 0;
    // The third function runs after the solver, while the library has the space locked. The victim
    // also overlaps the floor, so the handler may run for its contact too. However many requests
    // that makes, two kinds of them in each run, the removal must take place and be reported once.
    space->addCollisionHandler(0, 0, nullptr, nullptr,
        [&](cpArbiter*, ChipmunkSpace* s) {
            victim->removeFromSpace(&countRemoval);
            s->smartRemove(victim);
            childrenDuringStep = s->getChildren().size();
        },
        nullptr);
    const size_t before = space->getChildren().size();
    space->step(1.0f / 90.0f);
    EXPECT_EQ(childrenDuringStep, before);
    // The space held 7 children: the floor, and a composite, body and shape for both the ball and
    // the victim. Taking out the victim's three leaves 4.
    EXPECT_EQ(space->getChildren().size(), before - 3);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(space->getPendingOperationCount(), 0u);
    EXPECT_TRUE(space->getChildren().contains(ball));
}

TEST_F(PhysicsTest, WalkingTheBodiesVisitsEachOnceAndDefersARemovalToTheWalksEnd)
{
    std::vector<Physical*> balls;
    for (int i = 0; i < 3; ++i) {
        Physical* ball = hold(Physical::create(nullptr));
        ball->setCircle(5.0f, cpvzero);
        ball->setPosition(cpv(100.0 * i, 0));
        space->add(ball);
        balls.push_back(ball);
    }
    std::vector<ChipmunkBody*> visited;
    bool inSpaceDuringWalk = false;
    // The library locks the space while it walks the bodies. The middle ball is the one removed,
    // so taking it out at once could upset the visit to the ball after it; the count of exactly
    // one visit for the outer two would show that.
    space->eachBody([&](ChipmunkBody* body) {
        visited.push_back(body);
        if (body != balls[1]->getBody())
            return;
        // A body that takes itself out while the space is walked leaves once the walk is over.
        ChipmunkBody* leaving = body;
        space->smartRemove(balls[1]);
        inSpaceDuringWalk = cpSpaceContainsBody(space->getSpace(), leaving->getBody());
    });
    EXPECT_EQ(visited.size(), 3u);
    for (Physical* ball : {balls[0], balls[2]})
        EXPECT_EQ(std::count(visited.begin(), visited.end(), ball->getBody()), 1);
    EXPECT_TRUE(inSpaceDuringWalk);
    EXPECT_EQ(space->getPendingOperationCount(), 0u);
    EXPECT_FALSE(space->getChildren().contains(balls[1]));
    // The remaining bodies keep the order in which they were added, so the comparison is between
    // ordered lists.
    EXPECT_EQ(space->getBodies(), (std::vector<ChipmunkBody*>{balls[0]->getBody(), balls[2]->getBody()}));
}

TEST_F(PhysicsTest, AddThenRemoveWithinOneStepKeepsBothRequestsInOrder)
{
    ballOnFloor();
    Physical* added = hold(Physical::create(nullptr));
    added->setCircle(3.0f, cpvzero);
    added->setPosition(cpv(-500, 500));
    Physical* readded = hold(Physical::create(nullptr));
    readded->setCircle(3.0f, cpvzero);
    // Both extra balls start at height 500, far from the floor and from each other, so the resting
    // ball's contact is the only one that can call the handler.
    readded->setPosition(cpv(500, 500));
    space->add(readded);
    bool once = false;
    space->addCollisionHandler(0, 0, nullptr, nullptr,
        [&](cpArbiter*, ChipmunkSpace* s) {
            // A second run would queue the four requests again and blur what one set of them does.
            if (once)
                return;
            once = true;
            // The two pairs end in opposite states. Add then remove leaves the first ball out;
            // remove then add leaves the second one in. Handling all additions before all
            // removals, or the reverse, would get one of the two wrong.
            s->smartAdd(added);
            s->smartRemove(added);
            s->smartRemove(readded);
            s->smartAdd(readded);
        },
        nullptr);
    space->step(1.0f / 90.0f);
    ASSERT_TRUE(once);
    EXPECT_FALSE(space->getChildren().contains(added));
    EXPECT_TRUE(space->getChildren().contains(readded));
    EXPECT_TRUE(cpSpaceContainsBody(space->getSpace(), readded->getBody()->getBody()));
    EXPECT_FALSE(cpSpaceContainsBody(space->getSpace(), added->getBody()->getBody()));
}

TEST_F(PhysicsTest, CollisionHandlersRunTheirFunctionsWithTheWrapperSpace)
{
    int begins = 0;
    int separates = 0;
    ChipmunkSpace* seen = nullptr;
    space->addCollisionHandler(
        0, 0,
        [&](cpArbiter*, ChipmunkSpace* s) {
            ++begins;
            seen = s;
            // Returning true lets the library go on with the collision; false would make it ignore
            // the pair until the shapes part.
            return true;
        },
        nullptr, nullptr, [&](cpArbiter*, ChipmunkSpace*) { ++separates; });
    Physical* ball = ballOnFloor();
    space->step(1.0f / 90.0f);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(seen, space);
    // The ball still touches the floor here, so the end of the contact comes from the removal and
    // not from movement. No further step is needed for the separate function to run.
    space->remove(ball);
    EXPECT_EQ(separates, 1) << "the library separates a removed shape's contacts";
}

TEST_F(PhysicsTest, BoundsEncloseTheRectanglePushedOutByTheRadius)
{
    // The rectangle spans x from 0 to 200 and y from -100 to 0. Each wall is moved out by its
    // radius of 2, so the left one lies at x = -2 and its inner face falls exactly on x = 0.
    space->addBounds(0, -100, 200, 100, 2.0f, 0.0f, 0.0f, kAllBits, 0);
    ASSERT_EQ(space->getChildren().size(), 4u);
    std::vector<std::pair<cpVect, cpVect>> ends;
    for (kelvor::ChipmunkObject* child : space->getChildren()) {
        auto* shape = dynamic_cast<ChipmunkShape*>(child);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getFriction(), 0.0f);
        ends.emplace_back(cpSegmentShapeGetA(shape->getShape()), cpSegmentShapeGetB(shape->getShape()));
    }
    // The walls run clockwise from the bottom-left corner: left, top, right, bottom. The
    // comparison goes by index, so the order in which addBounds makes them is part of what is
    // checked.
    const cpVect expected[4][2] = {{cpv(-2, -102), cpv(-2, 2)}, {cpv(-2, 2), cpv(202, 2)},
        {cpv(202, 2), cpv(202, -102)}, {cpv(202, -102), cpv(-2, -102)}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(cpveql(ends[i].first, expected[i][0])) << i;
        EXPECT_TRUE(cpveql(ends[i].second, expected[i][1])) << i;
    }
    // The first line climbs from inside through the top wall at y = 2 and must hit; the second
    // stays within the rectangle, which is hollow, and must find nothing.
    EXPECT_TRUE(space->segmentQueryFirst(cpv(100, -50), cpv(100, 50), 0.0f, kAllBits));
    EXPECT_FALSE(space->segmentQueryFirst(cpv(100, -50), cpv(150, -60), 0.0f, kAllBits));
}

TEST_F(PhysicsTest, SegmentQueryOnAnEmptySpaceFindsNothing)
{
    EXPECT_FALSE(space->segmentQueryFirst(cpv(-1000, -1000), cpv(1000, 1000), 5.0f, kAllBits));
}

TEST_F(PhysicsTest, FilterBitsAndGroupApplyToEveryShape)
{
    Physical* physical = hold(Physical::create(nullptr));
    physical->addBox(cpv(10, 10), cpvzero);
    physical->addBox(cpv(10, 10), cpv(20, 0));
    // One value goes into both the categories and the mask. The setters are called after both
    // boxes exist, so they have to reach the shapes already made and not just the next one.
    physical->setFilterBits(2006);
    physical->setFilterGroup(cpGroup(42));
    physical->setCollisionType(3);
    ASSERT_EQ(physical->getShapes().size(), 2u);
    for (ChipmunkShape* shape : physical->getShapes()) {
        const cpShapeFilter filter = shape->getFilter();
        EXPECT_EQ(filter.categories, 2006u);
        EXPECT_EQ(filter.mask, 2006u);
        EXPECT_EQ(filter.group, cpGroup(42));
        EXPECT_EQ(cpShapeGetCollisionType(shape->getShape()), 3u);
    }
}

// The bounding box of the outline of a w x h rectangle after the polygon transform.
cpBB outlineBox(float angle, bool flipped, cpVect size, cpVect offset)
{
    Physical* physical = Physical::create(nullptr);
    physical->useStaticBody();
    const float w = float(size.x);
    const float h = float(size.y);
    physical->setPolygons({{cpv(0, 0), cpv(w, 0), cpv(w, h), cpv(0, h)}}, size, offset, angle, flipped);
    cpShape* shape = physical->getShapes()[0]->getShape();
    // The library keeps a stored bounding box and works it out only when the shape is updated.
    // This shape is not in a space, so the box has to be computed by hand before it is read.
    cpShapeCacheBB(shape);
    return cpShapeGetBB(shape);
}

TEST_F(PhysicsTest, PolygonsTurnInsideTheirBoxAndStartAtTheOffset)
{
    struct Case {
        float angle;
        bool flipped;
        cpBB expected;
    };
    const cpVect size = cpv(160, 80);
    const cpVect offset = cpv(1000, 2000);
    // A quarter turn swaps the sides, so 160 by 80 becomes 80 by 160, but the lower-left corner of
    // the turned box stays at the offset: 1000 + 80 is 1080 and 2000 + 160 is 2160. A turn about
    // the origin alone would move the box away from there.
    const Case cases[] = {
        {0.0f, false, cpBBNew(1000, 2000, 1160, 2080)},
        {90.0f, false, cpBBNew(1000, 2000, 1080, 2160)},
        {180.0f, false, cpBBNew(1000, 2000, 1160, 2080)},
        {0.0f, true, cpBBNew(1000, 2000, 1160, 2080)},
    };
    for (const Case& c : cases) {
        const cpBB box = outlineBox(c.angle, c.flipped, size, offset);
        EXPECT_NEAR(box.l, c.expected.l, 1e-3) << c.angle;
        EXPECT_NEAR(box.b, c.expected.b, 1e-3) << c.angle;
        EXPECT_NEAR(box.r, c.expected.r, 1e-3) << c.angle;
        EXPECT_NEAR(box.t, c.expected.t, 1e-3) << c.angle;
    }
}

TEST_F(PhysicsTest, PolygonsTurnClockwiseAndMirrorWithinTheBox)
{
    // A triangle in the bottom-left corner of an 80 x 80 cell.
    const Physical::Polygon corner = {cpv(0, 0), cpv(20, 0), cpv(0, 20)};
    struct Case {
        float angle;
        bool flipped;
        cpVect vertexNear;
    };
    // Clockwise by 90 degrees takes the bottom-left corner to the top-left; a mirror to the bottom-right.
    const Case cases[] = {{90.0f, false, cpv(0, 80)}, {0.0f, true, cpv(80, 0)}};
    for (const Case& c : cases) {
        Physical* physical = hold(Physical::create(nullptr));
        physical->useStaticBody();
        physical->setPolygons({corner}, cpv(80, 80), cpvzero, c.angle, c.flipped);
        cpShape* shape = physical->getShapes()[0]->getShape();
        bool found = false;
        // The library may store the vertices in another order than they were given, so the wanted
        // corner is looked for among all of them.
        for (int i = 0; i < cpPolyShapeGetCount(shape); ++i)
            found = found || cpvnear(cpPolyShapeGetVert(shape, i), c.vertexNear, 1e-3);
        EXPECT_TRUE(found) << c.angle << " " << c.flipped;
    }
}

TEST_F(PhysicsTest, PolygonsWithTooFewVerticesMakeNoShape)
{
    Physical* physical = hold(Physical::create(nullptr));
    // An empty polygon and one with two points enclose no area and are passed over without
    // stopping the loop, so the triangle after them still becomes a shape.
    physical->setPolygons({{}, {cpv(0, 0), cpv(1, 1)}, {cpv(0, 0), cpv(10, 0), cpv(0, 10)}}, cpv(80, 80), cpvzero,
        0.0f, false);
    EXPECT_EQ(physical->getShapes().size(), 1u);
}

TEST_F(PhysicsTest, MovingAStaticBodyMovesAndTurnsItsOwnerNode)
{
    auto* node = hold(ax::Node::create());
    Physical* dynamic = hold(Physical::create(node));
    dynamic->createBody();
    dynamic->setPosition(cpv(5, 6));
    EXPECT_EQ(node->getPosition(), ax::Vec2(0, 0)) << "a dynamic body leaves its node to the owner";

    Physical* fixed = hold(Physical::create(node));
    fixed->useStaticBody();
    // The angle and the rotate flag are set before the move, so that setPosition has both to pass
    // on. A quarter turn of π/2 radians on the body arrives as 90 degrees on the node, with the
    // same sign.
    space->getStaticBody()->setAngle(float(M_PI / 2));
    fixed->setRotateOwner(true);
    fixed->setPosition(cpv(7, 8));
    EXPECT_EQ(node->getPosition(), ax::Vec2(7, 8));
    EXPECT_NEAR(node->getRotation(), 90.0f, 1e-3);
}

TEST_F(PhysicsTest, DestroyingTheSpaceFreesObjectsThatOutliveIt)
{
    Physical* ball = hold(Physical::create(nullptr));
    ball->setCircle(5.0f, cpvzero);
    space->add(ball);
    // The pool still has the reference left by create, so the space goes away only when the pool
    // is cleared. The ball survives that because hold retained it.
    space->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // TearDown releases whatever space points to, so a new one must take the old one's place. It
    // also shows that the ball's body, now free of the first space, can join another.
    space = ChipmunkSpace::create();
    space->retain();
    ChipmunkSpace::setCurrent(space);
    EXPECT_EQ(cpBodyGetSpace(ball->getBody()->getBody()), nullptr);
    space->add(ball);
    EXPECT_TRUE(cpSpaceContainsBody(space->getSpace(), ball->getBody()->getBody()));
}

size_t drawnVertices(const kelvor::PhysicsDebugNode* node)
{
    return node->getTriangles().size() + node->getLines().size() + node->getPoints().size();
}

TEST_F(PhysicsTest, DebugNodeDrawsEveryBodyAndShapeAndClearsBeforeEachDrawing)
{
    ax::test::RecordingDeviceScope device;
    auto* node = kelvor::PhysicsDebugNode::create();
    // The node is retained by hand and not through hold, because held objects are released in
    // TearDown, when the local device is already gone.
    node->retain();
    node->drawSpace(space);
    EXPECT_EQ(drawnVertices(node), 0u);

    Physical* ball = hold(Physical::create(nullptr));
    ball->setCircle(10.0f, cpvzero);
    space->add(ball);
    node->drawSpace(space);
    const size_t ballOnly = drawnVertices(node);
    EXPECT_GT(ballOnly, 0u);

    Physical* box = hold(Physical::create(nullptr));
    box->useStaticBody();
    box->setBox(cpv(80, 80), cpv(200, 0));
    space->add(box);
    space->addBounds(0, -800, 800, 800, 0.0f, 0.0f, 0.0f, kAllBits, 0);
    node->drawSpace(space);
    EXPECT_GT(drawnVertices(node), ballOnly);
    // The scene is the same for both drawings, so leftovers from an earlier one would make the
    // second count larger.
    node->drawSpace(space);
    const size_t again = drawnVertices(node);
    node->drawSpace(space);
    EXPECT_EQ(drawnVertices(node), again) << "each drawing replaces the last";
    // The node's programs belong to the device, so it goes first.
    node->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// The positions of the vertices of the colour in the list.
std::vector<ax::Vec2> verticesOf(const std::vector<ax::TexturedVertex2D>& list, const ax::Color4B& colour)
{
    // The order of the list is kept, which lets a caller take front() as the first point drawn in
    // that colour.
    std::vector<ax::Vec2> found;
    for (const ax::TexturedVertex2D& vertex : list)
        if (vertex.color == colour)
            found.push_back(vertex.position);
    return found;
}

bool holds(const std::vector<ax::Vec2>& points, const ax::Vec2& point)
{
    return std::any_of(points.begin(), points.end(), [&](const ax::Vec2& p) { return (p - point).length() < 1e-3f; });
}

TEST_F(PhysicsTest, DebugNodeTurnsAndMovesShapesWithTheirBodyAndMarksEachMovingBody)
{
    ax::test::RecordingDeviceScope device;
    auto* node = kelvor::PhysicsDebugNode::create();
    node->retain();
    const ax::Color4B white(255, 255, 255, 255);
    const ax::Color4B red(255, 0, 0, 255);

    // A 40 × 20 box offset 10 to the right, on a body at (100, 50) turned a quarter to the left.
    Physical* box = hold(Physical::create(nullptr));
    box->setBox(cpv(40, 20), cpv(10, 0));
    box->setPosition(cpv(100, 50));
    box->getBody()->setAngle(float(M_PI / 2));
    space->add(box);
    node->drawSpace(space);
    const std::vector<ax::Vec2> outline = verticesOf(node->getLines(), white);
    // In the body's own frame the box spans x from -10 to 30 and y from -10 to 10. A quarter turn
    // to the left takes (x, y) to (-y, x), which gives x from -10 to 10 and y from -10 to 30;
    // adding (100, 50) makes 90 to 110 and 40 to 80.
    const ax::Vec2 corners[] = {{110, 40}, {110, 80}, {90, 80}, {90, 40}};
    for (const ax::Vec2& corner : corners)
        EXPECT_TRUE(holds(outline, corner)) << corner.x << " " << corner.y;
    const std::vector<ax::Vec2> cornerList(std::begin(corners), std::end(corners));
    // The reverse check: no white vertex may lie anywhere but on a corner, so a stray line fails
    // too.
    for (const ax::Vec2& point : outline)
        EXPECT_TRUE(holds(cornerList, point)) << point.x << " " << point.y;
    // The body's own mark: five red segments round its position, radius 5.
    const std::vector<ax::Vec2> mark = verticesOf(node->getLines(), red);
    // Each segment has two vertices of its own, so five make ten. The point at (105, 50) lies at
    // angle 0 although the body is turned, so the mark does not turn with it.
    EXPECT_EQ(mark.size(), 10u);
    EXPECT_TRUE(holds(mark, ax::Vec2(105, 50)));
    space->remove(box);

    // A circle starts at the body's angle: its first point lies on the radius turned by it.
    Physical* ball = hold(Physical::create(nullptr));
    ball->setCircle(10.0f, cpvzero);
    ball->setPosition(cpv(-30, 20));
    ball->getBody()->setAngle(0.5f);
    space->add(ball);
    node->drawSpace(space);
    const std::vector<ax::Vec2> ring = verticesOf(node->getLines(), white);
    ASSERT_EQ(ring.size(), 40u) << "twenty segments";
    // Ten units along 0.5 radians from (-30, 20) comes to about (-21.22, 24.79).
    EXPECT_NEAR(ring.front().x, -30 + 10 * std::cos(0.5f), 1e-3f);
    EXPECT_NEAR(ring.front().y, 20 + 10 * std::sin(0.5f), 1e-3f);
    space->remove(ball);

    // A segment is as wide as its radius on both sides and one more: a thick line, so triangles.
    space->add(kelvor::ChipmunkSegmentShape::create(space->getStaticBody(), cpv(0, 0), cpv(100, 0), 2.0f));
    node->drawSpace(space);
    EXPECT_TRUE(verticesOf(node->getLines(), white).empty());
    const std::vector<ax::Vec2> band = verticesOf(node->getTriangles(), white);
    ASSERT_FALSE(band.empty());
    float top = 0.0f;
    for (const ax::Vec2& point : band)
        top = std::max(top, point.y);
    // The full width is 2 * 2 + 1 = 5, and half of it lies above the segment at y = 0.
    EXPECT_NEAR(top, 2.5f, 1e-3f);
    node->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

}
