#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "base/Node.h"
#include "base/ObjectFactory.h"
#include "platform/FileUtils.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"

namespace {

// The records register before main and the director's teardown empties the registry, so the
// check runs in a fresh process of this test alone.
bool createsByName(std::string_view name)
{
    const ax::ObjectFactory::TypeRecord* record = ax::ObjectFactory::getInstance()->findType(name);
    if (!record || !record->fun)
        return false;
    auto* made = dynamic_cast<ax::Node*>(record->fun());
    return made && made->getDescription() == name;
}

// Scroll views clip through a stencil shape, whose programs need the shaders and a device.
bool containersCreatedByName()
{
    const ax::test::LogCapture capture;
    const ax::test::RecordingDeviceScope device;
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
    return createsByName("Layout") && createsByName("ScrollView") && createsByName("ListView");
}

TEST(WidgetRegistration, TheContainerWidgetsAreCreatedByTheirNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit: the child leaves at once, without the teardown of a director it never destroys.
    EXPECT_EXIT(std::_Exit(containersCreatedByName() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}
