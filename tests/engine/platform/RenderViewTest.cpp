/*
 * Checks how a render view maps a design resolution onto a frame, and how it turns raw touches
 * into events in design coordinates. Each test creates a view with a given frame size, sets a
 * policy or feeds touches in, then reads the results back from the view, the director, the camera
 * and renderer, or an event recorder. The recorder is installed on the director's event dispatcher
 * before the view exists, and the director is destroyed after each test so that the next starts
 * afresh. Touch slots outlive a view, so the touch tests also track which ids are still down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "renderer/Renderer.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"

namespace {

using ax::ResolutionPolicy;
using ax::test::CallLog;

class RenderView : public testing::Test {
protected:
    void SetUp() override { ax::Director::getInstance()->getEventDispatcher()->setObserver(&recorder); }
    void TearDown() override
    {
        // The view is released without a null check, so a test must have called makeView by now,
        // and only once, as a second call would overwrite the pointer to the first view.
        view->release();
        ax::Director::destroyInstance();
    }

    ax::test::RecordingRenderView* makeView(float width, float height)
    {
        view = new ax::test::RecordingRenderView(log, width, height);
        return view;
    }

    ax::test::LogCapture capture;
    CallLog log;
    // Must stay declared after log, because members are initialised in declaration order and this
    // one is built from log.
    ax::test::EventRecorder recorder{log};
    ax::test::RecordingRenderView* view = nullptr;
};

TEST_F(RenderView, ResolutionPoliciesFitTheDesignIntoTheFrame)
{
    struct Case {
        ResolutionPolicy policy;
        float scaleX, scaleY;
        ax::Rect viewport;
        ax::Size design;
        ax::Size visibleSize;
        ax::Vec2 visibleOrigin;
    };
    // Height scale, about 1.3889; the width scale is 1920 / 1536 = 1.25. NO_BORDER takes the
    // larger, so the viewport is 1536 * 1.3889 = 2133.33 wide, starts at (1920 - 2133.33) / 2 =
    // -106.67 and shows 1920 / 1.3889 = 1382.4 design units. SHOW_ALL takes the smaller, leaving
    // (1200 - 1080) / 2 = 60 pixels below and above.
    const float ry = 1200.0f / 864.0f;
    const Case cases[] = {
        {ResolutionPolicy::EXACT_FIT, 1.25f, ry, {0, 0, 1920, 1200}, {1536, 864}, {1536, 864}, {0, 0}},
        {ResolutionPolicy::NO_BORDER, ry, ry, {-106.6667f, 0, 2133.3333f, 1200}, {1536, 864}, {1382.4f, 864}, {76.8f, 0}},
        {ResolutionPolicy::SHOW_ALL, 1.25f, 1.25f, {0, 60, 1920, 1080}, {1536, 864}, {1536, 864}, {0, 0}},
        {ResolutionPolicy::FIXED_HEIGHT, ry, ry, {-0.41667f, 0, 1920.8333f, 1200}, {1383, 864}, {1383, 864}, {0, 0}},
        {ResolutionPolicy::FIXED_WIDTH, 1.25f, 1.25f, {0, 0, 1920, 1200}, {1536, 960}, {1536, 960}, {0, 0}},
        {ResolutionPolicy::UNKNOWN, 1.25f, ry, {0, 0, 1920, 1200}, {1536, 864}, {1536, 864}, {0, 0}},
    };
    makeView(1920.0f, 1200.0f);
    // One view serves all the cases, so each result must come from the size passed in, not from
    // the design left by the previous policy: FIXED_HEIGHT leaves 1383 wide, yet FIXED_WIDTH
    // expects 1536.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.policy));
        view->setDesignResolutionSize(1536.0f, 864.0f, c.policy);
        EXPECT_NEAR(view->getScaleX(), c.scaleX, 1e-4f);
        EXPECT_NEAR(view->getScaleY(), c.scaleY, 1e-4f);
        const ax::Rect& viewport = view->getViewportRect();
        EXPECT_NEAR(viewport.origin.x, c.viewport.origin.x, 1e-3f);
        EXPECT_NEAR(viewport.origin.y, c.viewport.origin.y, 1e-3f);
        EXPECT_NEAR(viewport.size.width, c.viewport.size.width, 1e-3f);
        EXPECT_NEAR(viewport.size.height, c.viewport.size.height, 1e-3f);
        EXPECT_EQ(view->getDesignResolutionSize(), c.design);
        EXPECT_NEAR(view->getVisibleSize().width, c.visibleSize.width, 1e-3f);
        EXPECT_NEAR(view->getVisibleSize().height, c.visibleSize.height, 1e-3f);
        EXPECT_NEAR(view->getVisibleOrigin().x, c.visibleOrigin.x, 1e-3f);
        EXPECT_NEAR(view->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3f);
        EXPECT_EQ(ax::Director::getInstance()->getWindowSize(), c.design);
    }
}

// The scale is 600 / 400 = 1.5 and 1000 / 1.5 = 666.67 rounds up to 667. The viewport is then 667
// * 1.5 = 1000.5 wide, half a pixel over the frame, and centring puts its origin at -0.25.
TEST_F(RenderView, FixedHeightRoundsTheDesignWidthUp)
{
    makeView(1000.0f, 600.0f);
    view->setDesignResolutionSize(800.0f, 400.0f, ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.5f);
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(667.0f, 400.0f));
    EXPECT_FLOAT_EQ(view->getViewportRect().origin.x, -0.25f);
    EXPECT_FLOAT_EQ(view->getViewportRect().size.width, 1000.5f);
}

TEST_F(RenderView, DesignSizeWithAZeroSideChangesNothing)
{
    makeView(1920.0f, 1080.0f);
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(1920.0f, 1080.0f)); // copied from the first frame size
    view->setDesignResolutionSize(0.0f, 600.0f, ResolutionPolicy::NO_BORDER);
    // The rejected call must not store its policy either.
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::UNKNOWN);
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(1920.0f, 1080.0f));
}

TEST_F(RenderView, ViewportAndScissorConvertDesignPointsToPixels)
{
    makeView(1920.0f, 1200.0f);
    view->setDesignResolutionSize(1536.0f, 864.0f, ResolutionPolicy::SHOW_ALL);
    // With scale 1.25 and a viewport origin of (0, 60), x is 12.5 cut to 12, y is 20 * 1.25 + 60 =
    // 85, and the height 62.5 is cut to 62.
    view->setViewPortInPoints(10.0f, 20.0f, 100.0f, 50.0f);
    const ax::Viewport& viewport = ax::Camera::getDefaultViewport();
    EXPECT_EQ(viewport.x, 12);
    EXPECT_EQ(viewport.y, 85);
    EXPECT_EQ(viewport.width, 125);
    EXPECT_EQ(viewport.height, 62);

    view->setScissorInPoints(10.0f, 20.0f, 100.0f, 50.0f);
    const ax::ScissorRect& scissor = ax::Director::getInstance()->getRenderer()->getScissorRect();
    EXPECT_EQ(scissor.x, 12);
    EXPECT_EQ(scissor.y, 85);
    // Converting back starts from the whole pixels, so the lost fractions show: 12 / 1.25 = 9.6
    // and 62 / 1.25 = 49.6, while y returns exactly as (85 - 60) / 1.25 = 20.
    const ax::Rect back = view->getScissorRect();
    EXPECT_NEAR(back.origin.x, 9.6f, 1e-4f);
    EXPECT_NEAR(back.origin.y, 20.0f, 1e-4f);
    EXPECT_NEAR(back.size.width, 100.0f, 1e-4f);
    EXPECT_NEAR(back.size.height, 49.6f, 1e-4f);
}

class TouchSlots : public RenderView {
protected:
    void SetUp() override
    {
        RenderView::SetUp();
        makeView(1536.0f, 864.0f);
        ax::Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override
    {
        // Touches are process-wide: end whatever a test left alive.
        for (intptr_t id : liveIds)
            touch(&ax::RenderView::handleTouchesEnd, id);
        // Comes last because it releases the view and destroys the director that the end calls
        // above still need.
        RenderView::TearDown();
    }

    using Handler = void (ax::RenderView::*)(int32_t, const intptr_t*, const float*, const float*);
    void touch(Handler handler, intptr_t id)
    {
        const float x = 10.0f;
        const float y = 20.0f;
        (view->*handler)(1, &id, &x, &y);
    }

    // Ids that hold a slot; a test must keep this in step with its begins, ends and cancels so
    // that TearDown frees exactly those.
    std::vector<intptr_t> liveIds;
};

TEST_F(TouchSlots, SixteenthTouchIsIgnoredAndFreedSlotsAreReusedLowestFirst)
{
    std::vector<intptr_t> ids;
    std::vector<float> xs, ys;
    for (intptr_t i = 0; i < 16; ++i) {
        ids.push_back(100 + i);
        xs.push_back(float(i));
        ys.push_back(float(i));
    }
    view->handleTouchesBegin(16, ids.data(), xs.data(), ys.data());
    // One begin call gives one event, carrying the 15 touches that found a slot.
    ASSERT_EQ(recorder.touchCounts, (std::vector<size_t>{15}));
    liveIds.assign(ids.begin(), ids.begin() + 15);

    touch(&ax::RenderView::handleTouchesMove, 115); // never got a slot
    touch(&ax::RenderView::handleTouchesEnd, 115);
    EXPECT_EQ(recorder.touchEvents, 1);

    touch(&ax::RenderView::handleTouchesEnd, 103);
    std::erase(liveIds, 103);
    EXPECT_EQ(recorder.touchCodes.back(), 2);

    touch(&ax::RenderView::handleTouchesBegin, 200);
    liveIds.push_back(200);
    EXPECT_EQ(recorder.touchCodes.back(), 0);
    EXPECT_EQ(recorder.touchEvents, 3);
    // Id 103 was fourth in the batch and held slot 3, so the new touch gets 3, the only free slot.
    // Events report the slot number, not the id passed in.
    EXPECT_EQ(recorder.lastTouchIds, (std::vector<int32_t>{3}));
}

TEST_F(TouchSlots, TouchesAreConvertedFromFrameUnitsIntoDesignPoints)
{
    // SetUp's frame equals the design size, so it is enlarged first to give a scale other than 1.
    view->setFrameSize(1920.0f, 1200.0f);
    view->setDesignResolutionSize(1536.0f, 864.0f, ResolutionPolicy::NO_BORDER);
    const intptr_t id = 1;
    const float x = 960.0f;
    const float y = 600.0f;
    view->handleTouchesBegin(1, &id, &x, &y);
    liveIds.push_back(id);
    ASSERT_EQ(recorder.lastTouchPoints.size(), 1u);
    // The viewport offset is removed before dividing by the scale: (960 + 106.67) / 1.3889 = 768,
    // and 600 / 1.3889 = 432.
    EXPECT_NEAR(recorder.lastTouchPoints[0].x, 768.0f, 1e-3f);
    EXPECT_NEAR(recorder.lastTouchPoints[0].y, 432.0f, 1e-3f);
}

TEST_F(TouchSlots, BeginForALiveIdIsIgnored)
{
    touch(&ax::RenderView::handleTouchesBegin, 7);
    liveIds.push_back(7);
    touch(&ax::RenderView::handleTouchesBegin, 7);
    EXPECT_EQ(recorder.touchEvents, 1);
    touch(&ax::RenderView::handleTouchesMove, 7);
    touch(&ax::RenderView::handleTouchesCancel, 7);
    liveIds.clear();
    // Codes are 0 for begin, 1 for move and 3 for cancel; the repeated begin adds none.
    EXPECT_EQ(recorder.touchCodes, (std::vector<int>{0, 1, 3}));
}

}
