/*
 * Checks that RetainedVector holds one reference for each element and gives it back when the
 * element leaves, through erasing, clearing or the end of the vector. The tests usually release
 * their own reference after adding an object, which leaves the vector as its only holder. A shared
 * counter of destructions then shows the moment the vector lets go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/Object.h"
#include "base/RetainedVector.h"

namespace {

// Counts destructions so releases can be seen.
class Counted : public ax::Object {
public:
    // Keeps a reference to the caller's counter, which must outlive the object.
    explicit Counted(int& destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++destroyed; }

private:
    int& destroyed;
};

TEST(RetainedVector, HoldsOneReferencePerElementUntilErasedClearedOrDestroyed)
{
    int destroyed = 0;
    auto* a = new Counted(destroyed);
    auto* b = new Counted(destroyed);
    auto* c = new Counted(destroyed);
    {
        ax::RetainedVector<Counted> vector;
        vector.pushBack(a);
        vector.insert(0, b);
        vector.pushBack(c);
        // One reference comes from new and one from the vector. Releasing the first leaves the
        // vector as the only owner.
        for (Counted* object : {a, b, c}) {
            EXPECT_EQ(object->getReferenceCount(), 2u);
            object->release();
        }
        // Inserting at 0 put b in front of a, so the order is b, a, c.
        EXPECT_EQ(vector[0], b);
        EXPECT_EQ(vector[1], a);

        vector.erase(0);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(vector[0], a);

        EXPECT_TRUE(vector.eraseObject(c));
        // The object has already left the vector, so a second search reports false and releases
        // nothing.
        EXPECT_FALSE(vector.eraseObject(c));
        EXPECT_EQ(destroyed, 2);
    }
    // The last object, a, goes with the vector at the end of the block.
    EXPECT_EQ(destroyed, 3);
}

TEST(RetainedVector, ClearReleasesEverythingAndKeepsStorage)
{
    int destroyed = 0;
    ax::RetainedVector<Counted> vector;
    vector.reserve(8);
    for (int i = 0; i < 3; ++i) {
        auto* object = new Counted(destroyed);
        vector.pushBack(object);
        object->release();
    }
    vector.clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(vector.empty());
    // The 8 places reserved above remain after clearing, so refilling the vector needs no new
    // storage.
    EXPECT_GE(vector.capacity(), 8u);
}

TEST(RetainedVector, EraseIfReleasesWhatItTakesAndKeepsTheOrderOfTheRest)
{
    int destroyed = 0;
    ax::RetainedVector<Counted> vector;
    std::vector<Counted*> objects;
    for (int i = 0; i < 6; ++i) {
        auto* object = new Counted(destroyed);
        objects.push_back(object);
        vector.pushBack(object);
        // The same object twice, as a queue may hold it.
        if (i == 3)
            vector.pushBack(object);
        object->release();
    }
    // The vector has seven elements, since object 3 is in it twice. Four of them go, but only
    // three objects die, because object 3 needs both of its references released.
    vector.eraseIf([&](Counted* object) { return object == objects[0] || object == objects[3] || object == objects[5]; });
    EXPECT_EQ(destroyed, 3);
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[0], objects[1]);
    EXPECT_EQ(vector[1], objects[2]);
    EXPECT_EQ(vector[2], objects[4]);
}

TEST(RetainedVector, CopyTakesItsOwnReferences)
{
    int destroyed = 0;
    auto* object = new Counted(destroyed);
    ax::RetainedVector<Counted> original;
    original.pushBack(object);
    object->release();
    {
        const ax::RetainedVector<Counted> copy = original;
        // The copy adds a reference of its own and returns it at the end of the block.
        EXPECT_EQ(object->getReferenceCount(), 2u);
    }
    EXPECT_EQ(object->getReferenceCount(), 1u);
    ax::RetainedVector<Counted> moved = std::move(original);
    // Moving passes the reference on without adding one, so clearing the new vector destroys the
    // object.
    EXPECT_EQ(object->getReferenceCount(), 1u);
    moved.clear();
    EXPECT_EQ(destroyed, 1);
}

}
