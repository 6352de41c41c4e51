#include <string>
#include <string_view>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "renderer/backend/DriverGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestGLContext.h"

namespace {

using ax::backend::DriverGL;
using ax::backend::FeatureType;
using ax::backend::GLStateCache;

// Parsing and the support decision are checked together for each text. ES needs 3.0 and desktop GL
// 3.3, compared by major number first: 12.5 passes although its minor number is above 3 only by
// chance, while ES 2.10 fails however large its minor number is.
TEST(DriverGLVersion, AcceptsES3AndDesktop33AndRefusesOlderOrUnreadableTexts)
{
    struct Case {
        std::string_view text;
        bool gles;
        int major;
        int minor;
        bool supported;
    };
    // The rows also fix the parser's edge cases: a missing minor number counts as 0, text without
    // digits gives 0.0, numbers after the first version are ignored, and a major number too large
    // to hold stops at 65535.
    const Case cases[] = {
        {"OpenGL ES 3.0 Mesa 22.3.6", true, 3, 0, true},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2, true},
        {"OpenGL ES 2.0 (ANGLE)", true, 2, 0, false},
        {"3.2.0 NVIDIA", false, 3, 2, false},
        {"3.3.0 Core", false, 3, 3, true},
        {"4.6.0 Core", false, 4, 6, true},
        {"OpenGL ES", true, 0, 0, false},
        {"OpenGL ES 3", true, 3, 0, true},
        {"", false, 0, 0, false},
        {"OpenGL ES 10.0", true, 10, 0, true},
        {"OpenGL ES-CM 1.1", true, 1, 1, false},
        {"OpenGL ES 2.10 Vendor 3.0", true, 2, 10, false},
        {"12.5 Compatibility", false, 12, 5, true},
        {"3.", false, 3, 0, false},
        {"OpenGL ES 99999999999.1", true, 65535, 1, true},
    };
    for (const Case& c : cases) {
        const DriverGL::ParsedVersion parsed = DriverGL::parseVersion(c.text);
        EXPECT_EQ(parsed.gles, c.gles) << c.text;
        EXPECT_EQ(parsed.major, c.major) << c.text;
        EXPECT_EQ(parsed.minor, c.minor) << c.text;
        EXPECT_EQ(DriverGL::isSupportedVersion(parsed), c.supported) << c.text;
    }
}

class DriverGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // context or entry points.
        ASSERT_TRUE(context.valid());
        ASSERT_TRUE(ax::backend::GLLoader::loadEntryPoints(glfwGetProcAddress));
    }
    void TearDown() override { ax::backend::GLLoader::unload(); }

    ax::test::TestGLContext context;
};

TEST_F(DriverGLTest, ReadsTheContextsTextsLimitsAndExtensions)
{
    DriverGL driver;
    // The prefix compared is 11 characters long and ends with the major version, so 3.0 and 3.2
    // both match.
    EXPECT_EQ(std::string_view(driver.getVersion()).substr(0, 11), "OpenGL ES 3");
    EXPECT_TRUE(driver.isGLES());
    EXPECT_EQ(driver.getMajorVersion(), 3);
    // These are the least values ES 3.0 allows, so the checks hold for a conforming driver and not
    // just for one machine.
    EXPECT_GE(driver.getMaxTextureSize(), 2048);
    EXPECT_GE(driver.getMaxAttributes(), 16);
    EXPECT_GE(driver.getMaxTextureUnits(), 16);
    EXPECT_EQ(driver.getMaxSamplesAllowed(), 0);

    const std::string names = driver.dumpExtensions();
    ASSERT_FALSE(names.empty());
    // Each name is followed by a comma, the last one too, so the text up to the first comma is one
    // whole name.
    EXPECT_EQ(names.back(), ',');
    const std::string first = names.substr(0, names.find(','));
    EXPECT_TRUE(driver.hasExtension(first));
    std::string otherCase = first;
    // Changes the case of the first letter only, which shows that the lookup is case sensitive.
    // Either branch gives a different letter from the one found.
    otherCase[0] = char(otherCase[0] == 'G' ? 'g' : 'G');
    EXPECT_FALSE(driver.hasExtension(otherCase));
    EXPECT_FALSE(driver.hasExtension("GL_KELVOR_no_such_extension"));
}

// Pinned to what Mesa's llvmpipe of Debian 12 answers, so a change of GL stack shows here.
TEST_F(DriverGLTest, FeatureAnswersMatchThisMesa)
{
    DriverGL driver;
    ax::test::LogCapture log;
    struct Case {
        FeatureType feature;
        bool supported;
    };
    const Case cases[] = {
        {FeatureType::ETC1, true},
        {FeatureType::ETC2, true},
        {FeatureType::S3TC, true},
        {FeatureType::AMD_COMPRESSED_ATC, false},
        {FeatureType::PVRTC, false},
        {FeatureType::IMG_FORMAT_BGRA8888, false},
        {FeatureType::VAO, true},
        {FeatureType::MAPBUFFER, true},
        {FeatureType::ASTC, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver.checkForFeatureSupported(c.feature), c.supported) << int(c.feature);
    // A value outside the table above must be answered with false.
    EXPECT_FALSE(driver.checkForFeatureSupported(FeatureType(99)));
    // Asking for features must leave neither a shader compile message in the log nor an error in
    // GL for later calls to trip over.
    EXPECT_FALSE(log.contains("Failed to compile shader"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DriverGLTest, AnES2ContextIsRefusedWithTheMessageAndExitCode15)
{
    // Runs in a child process because the refusal ends the process with an exit code. The replaced
    // glGetString exists only in the child, so the parent keeps the real one.
    const int child = ax::test::forkChild([] {
        glGetString = [](GLenum name) -> const GLubyte* {
            // Queries other than the version get a text as well, so the version is the only thing
            // wrong with this context.
            return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? "OpenGL ES 2.0 Fake" : "fake");
        };
        ax::test::LogCapture log;
        DriverGL driver;
        // Reached only if the constructor accepts the context; exit code 0 would then fail the
        // check for 15.
        return 0;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(ax::test::waitChild(child), 15);
}

// Counts the calls that reach GL, so the cache's skips show.
int viewportCalls = 0;
int useProgramCalls = 0;
int enableCalls = 0;

TEST_F(DriverGLTest, StateCacheSkipsCallsThatChangeNothingUntilItIsReset)
{
    // Built before the entry points are replaced, so calls its constructor makes are not counted.
    DriverGL driver;
    viewportCalls = useProgramCalls = enableCalls = 0;
    glViewport = [](GLint, GLint, GLsizei, GLsizei) { ++viewportCalls; };
    glUseProgram = [](GLuint) { ++useProgramCalls; };
    glEnable = [](GLenum) { ++enableCalls; };

    // Starts from an empty cache, so the first round of the loop must reach GL whatever was set
    // before.
    GLStateCache::reset();
    for (int i = 0; i < 2; ++i) {
        GLStateCache::current().viewport(0, 0, 64, 64);
        GLStateCache::current().useProgram(7);
        GLStateCache::current().enableBlend(true);
    }
    EXPECT_EQ(viewportCalls, 1);
    EXPECT_EQ(useProgramCalls, 1);
    EXPECT_EQ(enableCalls, 1);

    // One changed argument, the width, is enough to make the whole call go through.
    GLStateCache::current().viewport(0, 0, 32, 64);
    EXPECT_EQ(viewportCalls, 2);

    // The same values as before count as new after a reset: viewport goes from 2 to 3 calls and
    // useProgram from 1 to 2.
    driver.resetState();
    GLStateCache::current().viewport(0, 0, 32, 64);
    GLStateCache::current().useProgram(7);
    EXPECT_EQ(viewportCalls, 3);
    EXPECT_EQ(useProgramCalls, 2);
}

int bindTextureCalls = 0;
int bindBufferCalls = 0;

TEST_F(DriverGLTest, DeletedObjectsAreForgottenByTheCache)
{
    DriverGL driver;
    bindTextureCalls = bindBufferCalls = 0;
    glBindTexture = [](GLenum, GLuint) { ++bindTextureCalls; };
    glBindBuffer = [](GLenum, GLuint) { ++bindBufferCalls; };
    glActiveTexture = [](GLenum) {};
    GLStateCache::reset();
    GLStateCache& cache = GLStateCache::current();

    // Bindings are remembered per unit: texture 5 is bound once on unit 1 and once on unit 2, and
    // only the repeat on unit 2 is skipped.
    cache.activeTexture(GL_TEXTURE0 + 1);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    cache.activeTexture(GL_TEXTURE0 + 2);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    EXPECT_EQ(bindTextureCalls, 2);
    // A deleted name may be handed out again by GL: every unit that held it binds afresh.
    cache.forgetTexture(5);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    cache.activeTexture(GL_TEXTURE0 + 1);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    EXPECT_EQ(bindTextureCalls, 4);
    // Units above 15 are never bound.
    cache.activeTexture(GL_TEXTURE0 + 16);
    cache.bindTexture(GL_TEXTURE_2D, 5);
    EXPECT_EQ(bindTextureCalls, 4);

    cache.bindBuffer(ax::backend::BufferType::VERTEX, 3);
    // Forgetting name 4 must leave the binding of name 3 alone, so the next bind is still skipped.
    // Forgetting 3 itself makes it go through.
    cache.forgetBuffer(ax::backend::BufferType::VERTEX, 4);
    cache.bindBuffer(ax::backend::BufferType::VERTEX, 3);
    EXPECT_EQ(bindBufferCalls, 1);
    cache.forgetBuffer(ax::backend::BufferType::VERTEX, 3);
    cache.bindBuffer(ax::backend::BufferType::VERTEX, 3);
    EXPECT_EQ(bindBufferCalls, 2);
}

}
