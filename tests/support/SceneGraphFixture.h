#pragma once

#include <gtest/gtest.h>

#include "base/Director.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"

namespace ax::test {

// A fresh director per test; autoreleased nodes are let go before it is destroyed.
class SceneGraphFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window-less view of the given size with the given projection.
    void installView(Director::Projection projection, float width = 1536.0f, float height = 864.0f);
    void drainAutoreleased();

    LogCapture capture;
    CallLog viewLog;
    Director* director = nullptr;
};

}
