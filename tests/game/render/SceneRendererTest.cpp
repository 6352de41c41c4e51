/*
 * Checks the node that holds a zone's world and its display: their order as siblings, the life of
 * the loading spinner, and what remains once the zone is left. The tests reach the node through
 * the zone and compare child counts and pointers, which catches a node made twice as well as one
 * that is missing.
 */
#include <gtest/gtest.h>

#include "AtlasZoneHarness.h"
#include "base/Director.h"
#include "gui/GameGui.h"
#include "platform/RenderView.h"
#include "render/SceneRenderer.h"
#include "render/WorldRenderer.h"
#include "world/WorldZone.h"

namespace kelvor::test {
namespace {

class SceneRendererTest : public AtlasZoneHarness {
protected:
    std::vector<FrameSpec> extraFrames() const override
    {
        return {{"icons/gear", "entities+hd2.png", ax::Rect(0, 0, 64, 64)}};
    }

    SceneRenderer* scene() const { return zone->getSceneRenderer(); }
};

TEST_F(SceneRendererTest, HoldsTheWorldUnderTheDisplay)
{
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->getWorldRenderer()->getParent(), scene());
    EXPECT_EQ(scene()->getGameGui()->getParent(), scene());
    const auto& children = scene()->getChildren();
    // At equal depth earlier children draw first, which puts the display over the world. The
    // parent checks above ensure that neither search stops at end().
    EXPECT_LT(std::find(children.begin(), children.end(), scene()->getWorldRenderer()),
        std::find(children.begin(), children.end(), scene()->getGameGui()));
    EXPECT_EQ(zone->getWorldRenderer(), scene()->getWorldRenderer());
}

TEST_F(SceneRendererTest, TheSpinnerIsMadeOnceOnItsFirstShowAndFollowsTheWindowCentre)
{
    const size_t children = scene()->getChildrenCount();
    scene()->hideLoadingIndicator();
    EXPECT_EQ(scene()->getLoadingIndicator(), nullptr);
    EXPECT_EQ(scene()->getChildrenCount(), children);

    scene()->showLoadingIndicator();
    ax::Node* holder = scene()->getLoadingIndicator();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getLocalZOrder(), SceneRenderer::kLoadingIndicatorZ);
    EXPECT_EQ(holder->getPosition(), ax::Vec2(kWindowWidth / 2, kWindowHeight / 2));
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    ax::Node* gear = holder->getChildren().at(0);
    EXPECT_FLOAT_EQ(gear->getScale(), 0.75f);
    EXPECT_EQ(gear->getNumberOfRunningActions(), 1u);

    scene()->hideLoadingIndicator();
    EXPECT_FALSE(scene()->isLoadingIndicatorShown());
    // Resized while the spinner is hidden, so the next show has to work out the centre again: 800
    // / 2 and 600 / 2 give (400, 300).
    director->getRenderView()->setFrameSize(800.0f, 600.0f);
    director->getRenderView()->setDesignResolutionSize(800.0f, 600.0f, ax::ResolutionPolicy::NO_BORDER);
    scene()->showLoadingIndicator();
    EXPECT_TRUE(scene()->isLoadingIndicatorShown());
    EXPECT_EQ(scene()->getLoadingIndicator(), holder);
    EXPECT_EQ(holder->getChildrenCount(), 1u);
    // One more than before the first show, so the second show added nothing.
    EXPECT_EQ(scene()->getChildrenCount(), children + 1);
    EXPECT_EQ(holder->getPosition(), ax::Vec2(400.0f, 300.0f));
}

TEST_F(SceneRendererTest, LeavingTheZoneEmptiesTheWorldsLayersAndQueue)
{
    fillVisibleChunks();
    renderer()->updateVisibleBlocks();
    // With nothing queued here, the empty queue after leaving would prove nothing. The label added
    // next serves the same end for its layer.
    ASSERT_FALSE(renderer()->getRedrawQueue().empty());
    renderer()->getLabelLayer()->addChild(ax::Node::create());
    zone->leave();
    EXPECT_TRUE(renderer()->getRedrawQueue().empty());
    EXPECT_EQ(renderer()->getLabelLayer()->getChildrenCount(), 0u);
    EXPECT_FALSE(scene()->isVisible());
}

}
}
