#pragma once

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "renderer/backend/DriverBase.h"
#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"
#include "support/TestGLContext.h"

namespace ax::test {

// A hidden window's ES 3 context with the GL device installed as the process-wide driver; the
// entry points are reloaded per test, so a test may replace some with counting stand-ins.
class GLDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = context.installDevice();
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override { TestGLContext::removeDevice(); }

    TestGLContext context;
    backend::DriverGL* driver = nullptr;
};

}
