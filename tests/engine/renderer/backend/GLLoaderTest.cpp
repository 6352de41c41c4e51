/*
 * Tests how GLLoader fills the global GL function pointers and what it does when the driver lacks
 * some. Most tests pass in lookupHiding, which records each requested name and returns null for
 * those listed in hiddenNames, so a missing function can be staged on a complete driver. The
 * framebuffer tests need two steps in order: loadEntryPoints with a name hidden leaves the pointer
 * null, and ensureFramebufferFunctions then looks for a replacement.
 */
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "support/LogCapture.h"
#include "support/TestGLContext.h"

namespace {

using ax::backend::GLLoader;

// Names the fake lookups below hide or record; plain globals because a lookup is a bare function.
std::set<std::string> hiddenNames;
std::set<std::string> requestedNames;

// Records the name before checking whether it is hidden, so requestedNames also holds names that
// were refused.
GLLoader::Proc lookupHiding(const char* name)
{
    requestedNames.insert(name);
    if (hiddenNames.count(name))
        return nullptr;
    return glfwGetProcAddress(name);
}

class GLLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hiddenNames.clear();
        requestedNames.clear();
        ASSERT_TRUE(context.valid());
    }
    // Unloads after each test, so pointers left null or found under another name don't reach the
    // next one.
    void TearDown() override { GLLoader::unload(); }

    ax::test::TestGLContext context;
};

TEST_F(GLLoaderTest, LoadsAnOpenGLES3ContextThatClearsToAColour)
{
    ASSERT_TRUE(GLLoader::loadEntryPoints(glfwGetProcAddress));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, "OpenGL ES 3", 11), 0) << version;

    glViewport(0, 0, 64, 64);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    // 0.5 * 255 = 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLLoaderTest, ReportsFailureWhenOneEntryPointIsMissing)
{
    hiddenNames = {"glTexStorage3D"};
    EXPECT_FALSE(GLLoader::loadEntryPoints(lookupHiding));
    EXPECT_EQ(glTexStorage3D, nullptr);
    // A failed load still leaves the functions it found in place; only the return value tells the
    // caller that the set is incomplete.
    EXPECT_NE(glClear, nullptr);
}

TEST_F(GLLoaderTest, KeepsCoreFramebufferFunctionsWithoutAskingForExtensions)
{
    ASSERT_TRUE(GLLoader::loadEntryPoints(glfwGetProcAddress));
    bool asked = false;
    // The predicate notes that it was called and says yes to any extension. With the core
    // functions loaded it must not be called at all.
    EXPECT_TRUE(GLLoader::ensureFramebufferFunctions(lookupHiding, [&](std::string_view) { return asked = true; }));
    EXPECT_FALSE(asked);
}

TEST_F(GLLoaderTest, FallsBackToTheFirstFramebufferExtensionTheDriverReports)
{
    struct Case {
        const char* extension;
        const char* expectedName;
        const char* logLine;
    };
    // Each row makes the driver report a single extension, which decides the suffix of the
    // function names asked for: none, EXT or OES.
    const Case cases[] = {
        // The driver reports extension names with their "GL_" prefix.
        {"GL_ARB_framebuffer_object", "glGenFramebuffers", "OpenGL: ARB_framebuffer_object is supported"},
        {"GL_EXT_framebuffer_object", "glGenFramebuffersEXT", "OpenGL: EXT_framebuffer_object is supported"},
        {"GL_ANGLE_framebuffer_blit", "glGenFramebuffersOES", "OpenGL: GL_ANGLE_framebuffer_object is supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        hiddenNames = {"glGenFramebuffers"};
        requestedNames.clear();
        // Succeeds although glGenFramebuffers is hidden: unlike glTexStorage3D above, its absence
        // does not fail the load but is left to ensureFramebufferFunctions.
        ASSERT_TRUE(GLLoader::loadEntryPoints(lookupHiding));
        // From here on names are looked up for real, while the pointer itself is still null from
        // the load.
        hiddenNames.clear();
        ax::test::LogCapture log;
        GLLoader::ensureFramebufferFunctions(lookupHiding, [&](std::string_view name) { return name == c.extension; });
        EXPECT_TRUE(log.contains("OpenGL: glGenFramebuffers is nullptr, try to detect an extension"));
        EXPECT_TRUE(log.contains(c.logLine));
        EXPECT_TRUE(requestedNames.count(c.expectedName));
    }
}

TEST_F(GLLoaderTest, ReportsMissingFramebuffersWhenNoExtensionHelps)
{
    hiddenNames = {"glGenFramebuffers"};
    ASSERT_TRUE(GLLoader::loadEntryPoints(lookupHiding));
    ax::test::LogCapture log;
    // The predicate denies every extension, so there is no other name to try and the call must
    // report failure.
    EXPECT_FALSE(GLLoader::ensureFramebufferFunctions(lookupHiding, [](std::string_view) { return false; }));
    EXPECT_TRUE(log.contains("OpenGL: No framebuffers extension is supported"));
    EXPECT_TRUE(log.contains("OpenGL: Any call to Fbo will crash!"));
    // The pointer stays null, which is why the log warns about later calls.
    EXPECT_EQ(glGenFramebuffers, nullptr);
}

}
