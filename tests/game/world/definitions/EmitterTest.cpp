/*
 * Checks how emitter definitions held in value maps become Emitter objects, and how MutableEmitter
 * copies them along with the chain of collision emitters they link to. Tests of single settings
 * build an Emitter straight from a map, while those that need links load a whole GameConfig, since
 * links are resolved by name between its emitters. Lifetime is the shared thread: created objects
 * belong to the current autorelease pool, so a test retains what must outlive a drain, drains,
 * then looks at links and reference counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/RegisteredFrames.h"
#include "world/GameConfig.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/MutableEmitter.h"

namespace {

using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using kelvor::Emitter;
using kelvor::GameConfig;
using kelvor::MutableEmitter;

class EmitterTest : public testing::Test {
protected:
    // Gives back the reference taken in loadEmitters, then empties the pool so that objects a test
    // left there die before the next test starts.
    void TearDown() override
    {
        if (config)
            config->release();
        drain();
    }

    // Drops the pool's references at once instead of at the end of a frame; an object nobody else
    // has retained is destroyed here, so pointers to it must not be used afterwards.
    static void drain() { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    GameConfig* loadEmitters(ValueMap emitters)
    {
        // The retain has to come before the drain, or the new config would be destroyed with the
        // pool's other contents. The fixture tracks a single config, so call this once per test.
        config = GameConfig::create(ValueMap{{"emitters", Value(std::move(emitters))}});
        config->retain();
        drain();
        return config;
    }

    static ValueMap collidingWith(const char* name) { return ValueMap{{"collision emitter", Value(name)}}; }

    // Stays null in tests that build emitters directly, which is why TearDown checks it.
    GameConfig* config = nullptr;
};

ValueVector numbers(std::initializer_list<int> values)
{
    ValueVector list;
    for (int v : values)
        list.emplace_back(v);
    return list;
}

TEST_F(EmitterTest, PositionRangesAndColoursNeedExactlyTheirNumberOfEntries)
{
    // Each row holds two independent checks: range should give position, and color should give
    // expected.
    struct Case {
        Value range;
        ax::Vec2 position;
        Value color;
        ax::Color4B expected;
    };
    // A position needs two entries and a colour four; any other count leaves zeros. The entry 300
    // wraps to a byte, 300 - 256 = 44, rather than being capped at 255. In the last row "x" voids
    // the whole range, so the valid 2 beside it is not kept either.
    const Case cases[] = {
        {Value(numbers({5})), {0, 0}, Value(numbers({255, 128, 0})), {0, 0, 0, 0}},
        {Value(numbers({1, 2, 3})), {0, 0}, Value(numbers({255, 128, 0, 300})), {255, 128, 0, 44}},
        {Value(numbers({4, 6})), {4, 6}, Value(numbers({1, 2, 3, 4, 5})), {0, 0, 0, 0}},
        {Value(ValueVector{Value("x"), Value(2)}), {0, 0}, Value("ff0000"), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Emitter* emitter = Emitter::create(ValueMap{{"position range", c.range}, {"color base", c.color}}, "e");
        EXPECT_EQ(emitter->positionRange, c.position) << c.range.getDescription();
        EXPECT_EQ(emitter->colorBase, c.expected) << c.color.getDescription();
        EXPECT_EQ(emitter->colorRange, ax::Color4B(0, 0, 0, 0));
    }
}

TEST_F(EmitterTest, SettingsAndSpritesAreReadFromTheDefinition)
{
    kelvor::test::RegisteredFrames frames{"particles/a"};
    // Several values deliberately have another type than their field, such as "false" for a bool,
    // "2.5" for a float and 1 for a bool, to pin down the conversions.
    ValueMap definition{{"code", Value(70)}, {"collides", Value(true)}, {"gravity", Value("false")},
                        {"frequency", Value(0.25)}, {"velocity base", Value(3)}, {"angular velocity range", Value("2.5")},
                        {"sound", Value("pop")}, {"localize sound", Value(1)},
                        {"sprites", Value(ValueVector{Value("particles/a"), Value("particles/none")})}};
    Emitter* emitter = Emitter::create(definition, "burst");
    EXPECT_EQ(emitter->name, "burst");
    EXPECT_EQ(emitter->code, 70);
    EXPECT_TRUE(emitter->collides);
    EXPECT_FALSE(emitter->gravity);
    EXPECT_FLOAT_EQ(emitter->frequency, 0.25f);
    EXPECT_FLOAT_EQ(emitter->velocityBase, 3.0f);
    EXPECT_FLOAT_EQ(emitter->angularVelocityRange, 2.5f);
    EXPECT_EQ(emitter->sound, "pop");
    EXPECT_TRUE(emitter->localizeSound);
    // The unknown frame keeps its place as a null entry, so users of the list must expect nulls.
    ASSERT_EQ(emitter->sprites.size(), 2u);
    EXPECT_EQ(emitter->sprites[0], frames.find("particles/a"));
    EXPECT_EQ(emitter->sprites[1], nullptr);

    // A plain string instead of a list counts as a list of one.
    Emitter* single = Emitter::create(ValueMap{{"sprites", Value("particles/none")}}, "single");
    ASSERT_EQ(single->sprites.size(), 1u);
    EXPECT_EQ(single->sprites[0], nullptr);
}

TEST_F(EmitterTest, CollisionEmittersAreLinkedByNameOnceAllExist)
{
    // Covers a link to another emitter, to itself, to a name that does not exist, and no link at
    // all; the last two both give null.
    loadEmitters({{"a", Value(collidingWith("b"))}, {"b", Value(collidingWith("b"))},
                  {"c", Value(collidingWith("missing"))}, {"d", Value(ValueMap{{"code", Value(9)}})}});
    EXPECT_EQ(config->getEmitter("a")->getCollisionEmitter(), config->getEmitter("b"));
    EXPECT_EQ(config->getEmitter("b")->getCollisionEmitter(), config->getEmitter("b"));
    EXPECT_EQ(config->getEmitter("c")->getCollisionEmitter(), nullptr);
    EXPECT_EQ(config->getEmitter("d")->getCollisionEmitter(), nullptr);
}

TEST_F(EmitterTest, AMutableCopyHasTheSettingsButNoNameCodeOrDefinition)
{
    ValueMap definition{{"code", Value(7)}, {"life", Value(2)}, {"color range", Value(numbers({1, 2, 3, 4}))}};
    loadEmitters({{"seven", Value(definition)}});
    MutableEmitter* copy = MutableEmitter::create(config->getEmitter("seven"));
    EXPECT_EQ(copy->code, 0);
    EXPECT_EQ(copy->name, "");
    EXPECT_TRUE(copy->config.empty());
    EXPECT_FLOAT_EQ(copy->life, 2.0f);
    EXPECT_EQ(copy->colorRange, ax::Color4B(1, 2, 3, 4));
    EXPECT_EQ(copy->getCollisionEmitter(), nullptr);
    EXPECT_EQ(MutableEmitter::create(nullptr), nullptr);
}

TEST_F(EmitterTest, AMutableCopyCopiesTheCollisionChainAndSharesMutableLinks)
{
    loadEmitters({{"a", Value(collidingWith("b"))}, {"b", Value(collidingWith("c"))}, {"c", Value(ValueMap{})}});
    MutableEmitter* copy = MutableEmitter::create(config->getEmitter("a"));
    // The cast succeeds only if the link leads to a copy and not to the config's own emitter.
    auto* second = dynamic_cast<MutableEmitter*>(copy->getCollisionEmitter());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, static_cast<Emitter*>(config->getEmitter("b")));
    ASSERT_NE(dynamic_cast<MutableEmitter*>(second->getCollisionEmitter()), nullptr);
    EXPECT_EQ(second->getCollisionEmitter()->getCollisionEmitter(), nullptr);

    // A copy of a mutable copy shares (and retains) the copy's chain.
    copy->retain();
    // Clears the pool's references first, so that the count taken next changes only through the
    // new copy.
    drain();
    unsigned before = second->getReferenceCount();
    MutableEmitter* again = MutableEmitter::create(copy);
    EXPECT_EQ(again->getCollisionEmitter(), second);
    EXPECT_EQ(second->getReferenceCount(), before + 1);
    drain();
    EXPECT_EQ(second->getReferenceCount(), before);
    copy->release();
}

TEST_F(EmitterTest, ACollisionChainThatComesBackEndsWithoutAReferenceCycle)
{
    loadEmitters({{"self", Value(collidingWith("self"))}, {"a", Value(collidingWith("b"))},
                  {"b", Value(collidingWith("a"))}});
    MutableEmitter* self = MutableEmitter::create(config->getEmitter("self"));
    EXPECT_EQ(self->getCollisionEmitter(), self);
    // The one reference is the pool's. If the link to itself were counted too, the drain could
    // never destroy the object.
    EXPECT_EQ(self->getReferenceCount(), 1u);

    MutableEmitter* a = MutableEmitter::create(config->getEmitter("a"));
    Emitter* b = a->getCollisionEmitter();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getCollisionEmitter(), a);
    // Keep b past a: its link back to a must not dangle.
    b->retain();
    drain();
    EXPECT_EQ(b->getCollisionEmitter(), nullptr);
    b->release();
}

TEST_F(EmitterTest, ACopyKeptPastItsChainsHeadKeepsItsRestButNoLinkBackIntoTheDead)
{
    // The loop closes at b, not at the head: a, b, c, d, then b again.
    loadEmitters({{"a", Value(collidingWith("b"))}, {"b", Value(collidingWith("c"))},
                  {"c", Value(collidingWith("d"))}, {"d", Value(collidingWith("b"))}});
    MutableEmitter* a = MutableEmitter::create(config->getEmitter("a"));
    Emitter* b = a->getCollisionEmitter();
    Emitter* c = b->getCollisionEmitter();
    Emitter* d = c->getCollisionEmitter();
    ASSERT_EQ(d->getCollisionEmitter(), b);
    c->retain();
    drain();
    // a and b are gone; c keeps d, whose link led back to b.
    EXPECT_EQ(c->getCollisionEmitter(), d);
    EXPECT_EQ(d->getCollisionEmitter(), nullptr);
    // Only c's link still holds d.
    EXPECT_EQ(d->getReferenceCount(), 1u);
    c->release();
}

TEST_F(EmitterTest, ALongCopiedChainIsTakenApartWithoutRecursion)
{
    // Long enough that a destructor calling the next one for every link would be likely to exhaust
    // the stack.
    constexpr int kLength = 100000;
    ValueMap emitters;
    // The modulo links the last emitter, e99999, back to e0.
    for (int i = 0; i < kLength; ++i)
        emitters["e" + std::to_string(i)] = Value(collidingWith(("e" + std::to_string((i + 1) % kLength)).c_str()));
    loadEmitters(std::move(emitters));
    MutableEmitter* copy = MutableEmitter::create(config->getEmitter("e0"));
    Emitter* last = copy;
    for (int i = 1; i < kLength; ++i)
        last = last->getCollisionEmitter();
    EXPECT_EQ(last->getCollisionEmitter(), copy) << "the chain closes on its first copy";
    // This is the step under test: it destroys the whole copied chain, and the test passes by
    // getting through it without a crash.
    drain();
}

}
