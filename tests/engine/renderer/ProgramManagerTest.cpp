/*
 * Makes shader programs through ProgramManager on the device that the fixture sets up, then checks
 * the locations, ids and log lines that come of it. Built-in programs are asked for by number,
 * custom ones by a pair of shader names, and registered ones by the key that registration returns.
 * ProgramStateRegistry sits on top and swaps a program id for another one depending on the texture
 * format it is given. Both are singletons that keep what they made, so they are destroyed after
 * each test and nothing registered in one test is seen by the next.
 */
#include <string>

#include "backend/GLDeviceFixture.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "support/LogCapture.h"

namespace {

using ax::ProgramManager;
using ax::ProgramStateRegistry;
using ax::backend::Program;
using ax::backend::ProgramGL;

class ProgramManagerTest : public ax::test::GLDeviceFixture {
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        // The tests name shaders without a directory, as in "positionColor_vs", so this path has
        // to be in place before the first program is asked for.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders");
    }
    void TearDown() override
    {
        // Both singletons go while the device still exists, because the programs they hold own GL
        // objects.
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        GLDeviceFixture::TearDown();
    }
};

// What each built-in program of the 2D system must find in its shaders.
struct BuiltinCase {
    // Serves as the argument of getBuiltinProgram and as the value expected from both
    // getProgramType and getProgramId.
    uint32_t id;
    // Compared for equality, so an attribute too many in the layout fails as much as a missing
    // one.
    size_t layoutAttributes;
    bool mvp;
    bool tex0;
    bool tex1;
};
// Ids 17 to 28 are left out because they have no shader files; the next test covers them. A row
// such as {13, 3, true, true, true} expects three layout attributes, the matrix and both samplers.
// Rows 31 and 32 expect an empty layout, yet their position attribute must still be found.
constexpr BuiltinCase kBuiltins[] = {
    {0, 3, true, false, false},  {1, 3, true, false, false},  {2, 2, true, false, false},
    {3, 1, true, false, false},  {4, 2, true, true, false},   {5, 3, true, true, false},
    {6, 3, true, true, false},   {7, 3, true, true, false},   {8, 3, true, true, false},
    {9, 3, true, true, false},   {10, 3, true, true, false},  {11, 3, true, true, false},
    {12, 1, true, false, false}, {13, 3, true, true, true},   {14, 3, true, true, true},
    {15, 3, true, true, false},  {16, 2, false, false, false}, {29, 3, true, true, false},
    {30, 2, true, false, false}, {31, 0, true, false, false}, {32, 0, true, true, false},
    {33, 3, true, true, false},  {34, 3, true, true, true},   {35, 3, true, true, true},
    {36, 3, true, true, true},   {37, 3, true, true, true},
};

TEST_F(ProgramManagerTest, EveryBuiltinProgramCompilesLinksAndFindsItsBuiltinLocations)
{
    ax::test::LogCapture log;
    for (const BuiltinCase& c : kBuiltins) {
        auto* program = static_cast<ProgramGL*>(ProgramManager::getInstance()->getBuiltinProgram(c.id));
        ASSERT_NE(program, nullptr) << c.id;
        EXPECT_NE(program->getHandler(), 0u) << c.id;
        EXPECT_EQ(program->getProgramType(), c.id);
        EXPECT_EQ(program->getProgramId(), c.id);
        EXPECT_GE(program->getBuiltinAttributeLocation(Program::POSITION), 0) << c.id;
        // Comparing the two booleans checks both directions: a uniform that is there although its
        // row says false also fails.
        EXPECT_EQ(program->getBuiltinUniformLocation(Program::MVP_MATRIX).location >= 0, c.mvp) << c.id;
        EXPECT_EQ(program->getBuiltinUniformLocation(Program::TEXTURE).location >= 0, c.tex0) << c.id;
        EXPECT_EQ(program->getBuiltinUniformLocation(Program::TEXTURE1).location >= 0, c.tex1) << c.id;
        // Every attribute the layout names exists in the vertex shader; the colour-only clear and
        // particle shaders leave the texture coordinates unread, so GL drops them.
        EXPECT_EQ(program->getVertexLayout()->getAttributes().size(), c.layoutAttributes) << c.id;
    }
    EXPECT_FALSE(log.contains("engine:ERROR"));
}

TEST_F(ProgramManagerTest, BuiltinProgramsWithoutShaderFilesAreRefusedWithOneLine)
{
    ax::test::LogCapture log;
    ProgramManager* manager = ProgramManager::getInstance();
    for (uint32_t id = 17; id <= 28; ++id)
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(manager->getBuiltinProgram(id), nullptr) << id;
    // Twelve ids asked for twice make 24 refusals but only 12 lines, so a repeated request stays
    // silent.
    EXPECT_EQ(log.texts().size(), 12u);
    EXPECT_TRUE(log.contains("[ProgramManager] built-in program 17 has no shader files (\"terrain_vs\", \"terrain_fs\")"));
    // The refusal comes before the GL program class has anything to report.
    EXPECT_FALSE(log.contains("ProgramGL"));

    // An id given shaders of its own is made like any other.
    manager->registerProgram(17, "positionColor_vs", "positionColor_fs", 8, true);
    // The two earlier refusals of id 17 must not stick: once it is registered, the same call
    // returns a program.
    EXPECT_NE(manager->getBuiltinProgram(17), nullptr);
}

TEST_F(ProgramManagerTest, TheSkeletonTwoColourShaderBuildsAsACustomProgram)
{
    ax::test::LogCapture log;
    ProgramManager* manager = ProgramManager::getInstance();
    auto* program = static_cast<ProgramGL*>(
        manager->loadCustomProgram("custom/spineTwoColorTint_vs", "custom/spineTwoColorTint_fs", 0));
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getHandler(), 0u);
    // A location of zero or more means that the linked program really reads the second colour.
    EXPECT_GE(program->getAttributeLocation("a_color2"), 0);
    EXPECT_EQ(program->getProgramType(), ax::backend::ProgramType::CUSTOM_PROGRAM);
    // Stricter than the check on the built-in programs: here a mere warning fails the test too.
    EXPECT_TRUE(log.empty());
}

TEST_F(ProgramManagerTest, ProgramsAreMadeOnceAndCustomKeysFollowBothNamesInOrder)
{
    ProgramManager* manager = ProgramManager::getInstance();
    // The arguments may be evaluated in either order, so whichever call runs first makes the
    // program and the other one has to find it.
    EXPECT_EQ(manager->loadProgram(5), manager->getBuiltinProgram(5));
    EXPECT_EQ(manager->loadProgram(38), nullptr);

    Program* custom = manager->loadCustomProgram("positionColor_vs", "positionColor_fs", 8);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(manager->loadCustomProgram("positionColor_vs", "positionColor_fs", 8), custom);
    EXPECT_EQ(custom->getProgramId(), manager->computeKey("positionColor_vs", "positionColor_fs"));
    EXPECT_NE(manager->computeKey("positionColor_fs", "positionColor_vs"), custom->getProgramId());
    // Both pairs join to "abc", so a key made from the plain concatenation would collide here.
    EXPECT_NE(manager->computeKey("ab", "c"), manager->computeKey("a", "bc"));
    // Made through loadCustomProgram only, so loadProgram knows no entry for the key.
    EXPECT_EQ(manager->loadProgram(manager->computeKey("positionUColor_vs", "positionColor_fs")), nullptr);

    const uint64_t key = manager->registerProgram(100, "positionUColor_vs", "positionColor_fs", 1, false);
    // With false as the last argument a second registration is refused and returns 0; with true it
    // is accepted and gives the same key again.
    EXPECT_EQ(manager->registerProgram(100, "positionUColor_vs", "positionColor_fs", 1, false), 0u);
    EXPECT_EQ(manager->registerProgram(100, "positionUColor_vs", "positionColor_fs", 1, true), key);
    Program* registered = manager->loadProgram(key);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->getProgramType(), ax::backend::ProgramType::CUSTOM_PROGRAM);
}

TEST_F(ProgramManagerTest, SeparateAlphaTexturesPickTheDualSamplerPrograms)
{
    // Called only so that the manager exists before the registry is used; the result is not
    // needed.
    ProgramManager::getInstance();
    ProgramStateRegistry* registry = ProgramStateRegistry::getInstance();
    // With 2 as the second argument 5 becomes 13 and 33 becomes 34, while 7 has no counterpart and
    // stays 7. With 0 the id comes back unchanged.
    EXPECT_EQ(registry->getProgramId(5, 2), 13);
    EXPECT_EQ(registry->getProgramId(5, 0), 5);
    EXPECT_EQ(registry->getProgramId(7, 2), 7);
    EXPECT_EQ(registry->getProgramId(33, 2), 34);
    ax::backend::ProgramState* state = registry->newProgramState(15, 2);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getProgram()->getProgramId(), 14u);
    EXPECT_TRUE(state->isBatchable());
    // The caller holds the only reference to a new state, hence the release below.
    EXPECT_EQ(state->getReferenceCount(), 1u);
    state->release();
}

}
