/*
 * Checks the configuration's settings, its GPU capabilities before and after they are gathered,
 * and the shared random engine. The configuration is a singleton, so the fixture destroys it after
 * each test, and what one test gathers does not reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Configuration.h"

namespace {

class Configuration : public testing::Test {
protected:
    void TearDown() override { ax::Configuration::destroyInstance(); }
};

TEST_F(Configuration, AbsentSettingsTakeTheCallersDefault)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    EXPECT_EQ(configuration->getValue("engine.fps", ax::Value(60)).asInt(), 60);
    const ax::Value automatic(-1);
    // Comparing addresses shows that the caller's own default comes back by reference, so it must
    // outlive any use of the result. The temporary in the call above lasts just to the end of its
    // statement.
    EXPECT_EQ(&configuration->getValue("engine.concurrency", automatic), &automatic);
    EXPECT_EQ(configuration->getValue("engine.version").asString(), "engine-2.11.3-7787635");
    EXPECT_EQ(ax::engineVersion(), "engine-2.11.3-7787635");
}

TEST_F(Configuration, DescribesOnlyTheBuildUntilTheGpuIsKnown)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    const std::string info = configuration->getInfo();
    EXPECT_EQ(std::count(info.begin(), info.end(), '\t'), 5) << info;
    EXPECT_FALSE(configuration->supportsNPOT());
    EXPECT_FALSE(configuration->supportsETC1());
    EXPECT_FALSE(configuration->supportsASTC());

    configuration->gatherGPUInfo();
    EXPECT_TRUE(configuration->supportsNPOT());
    EXPECT_TRUE(configuration->getValue("supports_NPOT").asBool());
    // The defaults here and below differ from the expected results, so false and 0 must be stored
    // values and not the fallback.
    EXPECT_FALSE(configuration->getValue("supports_ETC1", ax::Value(true)).asBool());
    EXPECT_EQ(configuration->getValue("max_texture_size", ax::Value(-1)).asInt(), 0);
}

TEST_F(Configuration, RandomEngineIsOneSharedGenerator)
{
    EXPECT_EQ(&ax::getRandomEngine(), &ax::getRandomEngine());
}

}
