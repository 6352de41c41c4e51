/*
 * Checks which properties survive when layout parameters are duplicated, through clone() within
 * one class and copyParameterProperties() between two. The tests build their objects with create()
 * and use them as raw pointers. The autorelease pool owns them until the fixture clears it after
 * each test.
 */
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "ui/layouts/LayoutParameter.h"
#include "ui/layouts/LinearLayoutParameter.h"
#include "ui/layouts/RelativeLayoutParameter.h"

namespace {

using ax::ui::LayoutParameter;
using ax::ui::LinearLayoutParameter;
using ax::ui::Margin;
using ax::ui::RelativeLayoutParameter;
using Kind = LayoutParameter::Kind;

class LayoutParameterTest : public testing::Test {
protected:
    // The pool holds the one reference to what create() and clone() return, so clearing it frees
    // the objects of one test before the next begins.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(LayoutParameterTest, CloneKeepsTheClassMarginAndOwnPropertiesButNotThePlacedFlag)
{
    const Margin margin{1, 2, 3, 4};
    LayoutParameter* base = LayoutParameter::create();
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    linear->setGravity(LinearLayoutParameter::Gravity::CENTER_HORIZONTAL);
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    relative->setAlign(RelativeLayoutParameter::Align::LOCATION_BELOW_CENTER);
    relative->setRelativeToWidgetName("title");
    relative->setRelativeName("button");
    relative->setPlaced(true);
    const struct {
        LayoutParameter* original;
        Kind kind;
    } cases[] = {{base, Kind::NONE}, {linear, Kind::LINEAR}, {relative, Kind::RELATIVE}};
    for (const auto& c : cases) {
        c.original->setMargin(margin);
        // The call goes through the base pointer, so the kind check below shows that clone()
        // builds the derived class and not a plain LayoutParameter.
        LayoutParameter* copy = c.original->clone();
        ASSERT_NE(copy, c.original);
        EXPECT_EQ(copy->getKind(), c.kind);
        EXPECT_EQ(copy->getMargin(), margin);
        EXPECT_EQ(copy->getReferenceCount(), 1u) << "autoreleased, owned by the pool";
    }
    // The loop sees just the base type, so the properties of the derived classes are compared on
    // clones made here.
    auto* linearCopy = static_cast<LinearLayoutParameter*>(linear->clone());
    EXPECT_EQ(linearCopy->getGravity(), LinearLayoutParameter::Gravity::CENTER_HORIZONTAL);
    auto* relativeCopy = static_cast<RelativeLayoutParameter*>(relative->clone());
    EXPECT_EQ(relativeCopy->getAlign(), RelativeLayoutParameter::Align::LOCATION_BELOW_CENTER);
    EXPECT_EQ(relativeCopy->getRelativeToWidgetName(), "title");
    EXPECT_EQ(relativeCopy->getRelativeName(), "button");
    // The original was marked as placed above, so false here shows that a clone starts with the
    // flag unset.
    EXPECT_FALSE(relativeCopy->isPlaced());
}

TEST_F(LayoutParameterTest, CopyingFromAnotherClassTakesOnlyTheMargin)
{
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    linear->setGravity(LinearLayoutParameter::Gravity::RIGHT);
    linear->setMargin({5, 6, 7, 8});
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    relative->setAlign(RelativeLayoutParameter::Align::CENTER_IN_PARENT);
    relative->setRelativeName("kept");

    relative->copyParameterProperties(linear);
    EXPECT_EQ(relative->getMargin(), (Margin{5, 6, 7, 8}));
    EXPECT_EQ(relative->getAlign(), RelativeLayoutParameter::Align::CENTER_IN_PARENT);
    EXPECT_EQ(relative->getRelativeName(), "kept");

    // The way back needs a new margin: linear still holds 5, 6, 7, 8, and copying that again would
    // prove nothing.
    relative->setMargin({1, 1, 1, 1});
    linear->copyParameterProperties(relative);
    EXPECT_EQ(linear->getMargin(), (Margin{1, 1, 1, 1}));
    EXPECT_EQ(linear->getGravity(), LinearLayoutParameter::Gravity::RIGHT);
}

}
