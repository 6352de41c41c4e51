#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "base/Log.h"
#include "platform/RenderViewImpl.h"
#include "renderer/backend/DriverBase.h"
#include "support/ChildProcess.h"
#include "support/TempDirectory.h"
#include "support/TestGLContext.h"

namespace {

// The names the child's lookup pretends not to know; a plain global because a lookup is a bare
// function.
std::set<std::string> hiddenNames;

ax::backend::GLLoader::Proc lookupHiding(const char* name)
{
    return hiddenNames.count(name) ? nullptr : glfwGetProcAddress(name);
}

// Writes each log line to a file at once, so the parent can read what a child logged before it
// ended itself.
class FileLogSink : public ax::LogSink {
public:
    explicit FileLogSink(const std::string& path) : file(std::fopen(path.c_str(), "w")) {}
    void write(const ax::LogItem& item, std::string_view) override
    {
        if (!file)
            return;
        std::fputs(item.text.c_str(), file);
        std::fflush(file);
    }

private:
    std::FILE* file;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads GL in a child with some names hidden; the child's exit status and its log.
std::pair<int, std::string> loadInChild(const std::set<std::string>& hidden)
{
    ax::test::TempDirectory folder;
    const std::string logPath = folder.path() + "/log.txt";
    const int child = ax::test::forkChild([&] {
        ax::test::TestGLContext context;
        if (!context.valid())
            return 3;
        FileLogSink sink(logPath);
        ax::setLogSink(&sink);
        hiddenNames = hidden;
        ax::RenderViewImpl::loadGL(lookupHiding);
        return 0;
    });
    if (child <= 0)
        return {-1, {}};
    const int status = ax::test::waitChild(child);
    return {status, readFile(logPath)};
}

TEST(RenderViewLoadGL, MissingCoreFunctionsEndTheLaunchWithCode15)
{
    ax::test::keepGLLibrariesLoaded();
    const auto [status, log] = loadInChild({"glTexStorage3D"});
    EXPECT_EQ(status, 15);
    EXPECT_NE(log.find("glad: Failed to Load GLES2"), std::string::npos) << log;
}

TEST(RenderViewLoadGL, MissingFramebuffersWithoutAnExtensionEndTheLaunchWithCode15)
{
    ax::test::keepGLLibrariesLoaded();
    const auto [status, log] = loadInChild({"glGenFramebuffers"});
    EXPECT_EQ(status, 15);
    EXPECT_EQ(log.find("glad: Failed to Load GLES2"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL: glGenFramebuffers is nullptr, try to detect an extension"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL: No framebuffers extension is supported"), std::string::npos) << log;
}

TEST(RenderViewLoadGL, ACompleteContextLoads)
{
    ax::test::keepGLLibrariesLoaded();
    const auto [status, log] = loadInChild({});
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find("OpenGL version: OpenGL ES 3"), std::string::npos) << log;
}

}
