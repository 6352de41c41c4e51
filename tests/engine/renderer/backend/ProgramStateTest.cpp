/*
 * Checks how program states store uniforms, bind textures, copy themselves and choose a vertex
 * layout, using recording doubles instead of a GPU. The fixture holds one program with a known set
 * of attributes and uniforms, and the tests build short-lived states on it. Ownership is checked
 * through reference counts: a new object starts at one, and each bound texture location adds one.
 * Messages are read back through a log capture. The last test works on the programs directly and
 * compares the layout built for each kind with a table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/backend/ProgramState.h"
#include "renderer/backend/VertexLayout.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"

namespace {

using namespace ax::backend;
using ax::test::RecordingProgram;
using ax::test::RecordingTexture;

// A program with the three attributes of the textured vertex and two samplers.
RecordingProgram* texturedProgram(uint64_t id)
{
    // The argument is the size of the uniform buffer in bytes; the range checks in the uniform
    // test depend on it being 32.
    auto* program = new RecordingProgram(32);
    program->addAttribute("a_position", 0);
    program->addAttribute("a_color", 1);
    program->addAttribute("a_texCoord", 2);
    // The first number of a sampler's location is the key under which its texture binding is later
    // found, so plane 0 appears at 4 and plane 1 at 5.
    program->addUniform("u_tex0", {4, -1});
    program->addUniform("u_tex1", {5, -1});
    program->addUniform("u_color", {16, 0});
    // An id below BUILTIN_COUNT serves as the program type too; a larger one gets CUSTOM_PROGRAM,
    // which makes states of that program unbatchable.
    program->setProgramIds(id < ProgramType::BUILTIN_COUNT ? uint32_t(id) : ProgramType::CUSTOM_PROGRAM, id);
    return program;
}

// The caller owns the one reference the new texture starts with and has to release it. The plane
// count decides how many samplers setTexture tries to fill.
RecordingTexture* textureWithPlanes(int32_t planes)
{
    auto* texture = new RecordingTexture(TextureDescriptor());
    texture->planes = planes;
    return texture;
}

class ProgramStateTest : public testing::Test {
protected:
    // Gives back the reference the fixture got from texturedProgram. States declared in a test
    // body are already destroyed by then.
    void TearDown() override { program->release(); }

    RecordingProgram* program = texturedProgram(5);
    ax::test::LogCapture log;
};

TEST_F(ProgramStateTest, BuiltinProgramsBatchUnderTheirIdAndCustomOnesDoNot)
{
    ProgramState builtin(program);
    EXPECT_TRUE(builtin.isBatchable());
    EXPECT_EQ(builtin.getBatchId(), 5u);

    // This id does not fit in 32 bits, so it can only take the custom branch of texturedProgram.
    RecordingProgram* custom = texturedProgram(0x1234567890ull);
    ProgramState state(custom);
    EXPECT_FALSE(state.isBatchable());
    // All bits set is the batch id of a state that cannot be batched.
    EXPECT_EQ(state.getBatchId(), ~uint64_t(0));
    custom->release();
}

TEST_F(ProgramStateTest, UniformsLandAtBlockPlusOffsetAndWhatDoesNotFitIsIgnored)
{
    ProgramState state(program);
    size_t size = 0;
    const uint8_t* buffer = state.getUniformBuffer(&size);
    ASSERT_EQ(size, 32u);
    const std::vector<uint8_t> zeros(32, 0);

    const float color[4] = {1, 2, 3, 4};
    // Block 8 plus offset 4 gives byte 12, and 12 + 16 = 28 still fits in 32. The pointer fetched
    // earlier sees the write, so setting a uniform must not move the buffer.
    state.setUniform({8, 4}, color, sizeof(color));
    float stored[4];
    std::memcpy(stored, buffer + 12, sizeof(stored));
    EXPECT_EQ(stored[3], 4.0f);

    ProgramState fresh(program);
    const uint8_t* freshBuffer = fresh.getUniformBuffer(nullptr);
    // A location with -1 in either half counts as absent and is dropped without a message, unlike
    // the overruns below, which are logged.
    fresh.setUniform({-1, -1}, color, sizeof(color));
    fresh.setUniform({4, -1}, color, sizeof(color));
    EXPECT_TRUE(log.empty());
    // 16 + 4 + 16 bytes overruns the 32-byte buffer; so does a location far outside it.
    fresh.setUniform({16, 4}, color, sizeof(color));
    // The size is a single byte here, so it is the location alone that puts the write out of
    // range.
    fresh.setUniform({1 << 30, 0}, color, 1);
    EXPECT_EQ(log.texts().size(), 2u);
    EXPECT_TRUE(log.contains("[ProgramState]"));
    EXPECT_EQ(std::vector<uint8_t>(freshBuffer, freshBuffer + 32), zeros);
}

TEST_F(ProgramStateTest, TexturesBindPerPlaneAndTheSameBindingIsNotRetainedAgain)
{
    RecordingTexture* twoPlanes = textureWithPlanes(2);
    RecordingTexture* threePlanes = textureWithPlanes(3);
    RecordingTexture* none = textureWithPlanes(0);
    {
        // The inner scope destroys the state before the last count, which shows that its
        // destructor lets go of the bound textures.
        ProgramState state(program);
        state.setTexture(none);
        EXPECT_TRUE(state.getTextureBindings().empty());

        state.setTexture(twoPlanes);
        state.setTexture(twoPlanes);
        // One reference belongs to the test and one to each of the two bound locations. The
        // repeated setTexture adds none, otherwise this would be 5.
        EXPECT_EQ(twoPlanes->getReferenceCount(), 3u);
        // This is a reference to the state's own map, so the checks after the next setTexture read
        // the updated bindings.
        const auto& bindings = state.getTextureBindings();
        ASSERT_EQ(bindings.size(), 2u);
        EXPECT_EQ(bindings.at(4).slots, std::vector<int32_t>{0});
        EXPECT_EQ(bindings.at(5).slots, std::vector<int32_t>{1});
        EXPECT_EQ(bindings.at(5).indexes, std::vector<int32_t>{1});

        // The third plane has no sampler; the old texture is let go at both locations.
        state.setTexture(threePlanes);
        EXPECT_EQ(bindings.size(), 2u);
        EXPECT_EQ(twoPlanes->getReferenceCount(), 1u);
        EXPECT_EQ(threePlanes->getReferenceCount(), 3u);

        // A location the program does not have binds nothing.
        state.setTextureAtLocation({-1, -1}, 3, twoPlanes);
        EXPECT_EQ(twoPlanes->getReferenceCount(), 1u);
    }
    EXPECT_EQ(threePlanes->getReferenceCount(), 1u);
    twoPlanes->release();
    threePlanes->release();
    none->release();
}

TEST_F(ProgramStateTest, CloneCopiesValuesTexturesAndAnOwnedLayoutButNoCallbacks)
{
    RecordingTexture* texture = textureWithPlanes(1);
    ProgramState state(program);
    state.setTexture(texture);
    const float value = 7;
    state.setUniform({0, 0}, &value, sizeof(value));
    state.setCallbackUniform({0, 0}, [](ProgramState*, const UniformLocation&) {});
    // The program's layout has to be defined first; while it is undefined, getMutableVertexLayout
    // returns the program's layout and the state owns nothing to copy.
    program->setupVertexLayout(VertexLayoutKind::TEXTURED_VERTEX);
    VertexLayout* own = state.getMutableVertexLayout();
    own->setStride(99);

    ProgramState* copy = state.clone();
    // The test, the original and the copy hold one reference each; releasing the copy brings the
    // count back to 2.
    EXPECT_EQ(texture->getReferenceCount(), 3u);
    EXPECT_EQ(std::memcmp(copy->getUniformBuffer(nullptr), state.getUniformBuffer(nullptr), 32), 0);
    EXPECT_TRUE(copy->getCallbackUniforms().empty());
    EXPECT_TRUE(copy->ownsVertexLayout());
    // The copy needs a layout object of its own with equal contents, since each state that owns a
    // layout manages it separately.
    EXPECT_NE(copy->getVertexLayout(), own);
    EXPECT_EQ(copy->getVertexLayout()->getStride(), 99u);
    EXPECT_EQ(copy->getBatchId(), 5u);
    copy->release();
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    texture->release();
}

TEST_F(ProgramStateTest, MutableLayoutIsTheProgramsWhileUndefinedAndAFreshOneAfterwards)
{
    ProgramState first(program);
    EXPECT_EQ(first.getMutableVertexLayout(), program->getVertexLayout());
    EXPECT_FALSE(first.ownsVertexLayout());

    // With no layout of its own, the state builds the kind into the program's layout, so every
    // state sharing that program sees the stride of 24.
    first.setVertexLayoutType(VertexLayoutKind::TEXTURED_VERTEX);
    EXPECT_EQ(program->getVertexLayout()->getStride(), 24u);

    ProgramState second(program);
    VertexLayout* own = second.getMutableVertexLayout();
    EXPECT_NE(own, program->getVertexLayout());
    // The state's own layout starts empty and does not inherit the program's attributes, so a
    // caller has to describe the whole vertex again.
    EXPECT_EQ(own->getStride(), 0u);
    EXPECT_TRUE(own->getAttributes().empty());
    // Building a kind on a defined layout changes nothing.
    second.setVertexLayoutType(VertexLayoutKind::POS);
    EXPECT_EQ(program->getVertexLayout()->getStride(), 24u);
}

TEST(VertexLayout, BuiltinKindsDescribeTheirVerticesAndSkipMissingAttributesWithAWarning)
{
    struct Attribute {
        const char* name;
        VertexFormat format;
        size_t offset;
        uint32_t location;
        bool normalized;
    };
    struct Case {
        VertexLayoutKind kind;
        size_t stride;
        std::vector<Attribute> attributes;
    };
    // Strides are the sums of the attribute sizes: 12 + 4 + 8 = 24 for TEXTURED_VERTEX, 8 + 4 + 8
    // = 20 for the 2D one. In POS_UV_COLOR_FLOAT the colour comes last, at 12 + 8 = 20, and takes
    // 16 bytes, which gives 36. NONE and COUNT leave the layout empty.
    const Case cases[] = {
        {VertexLayoutKind::NONE, 0, {}},
        {VertexLayoutKind::POS, 8, {{"a_position", VertexFormat::FLOAT2, 0, 0, false}}},
        {VertexLayoutKind::TEXTURED_VERTEX,
         24,
         {{"a_position", VertexFormat::FLOAT3, 0, 0, false},
          {"a_color", VertexFormat::UBYTE4, 12, 1, true},
          {"a_texCoord", VertexFormat::FLOAT2, 16, 2, false}}},
        {VertexLayoutKind::TEXTURED_VERTEX_2D,
         20,
         {{"a_position", VertexFormat::FLOAT2, 0, 0, false},
          {"a_color", VertexFormat::UBYTE4, 8, 1, true},
          {"a_texCoord", VertexFormat::FLOAT2, 12, 2, false}}},
        {VertexLayoutKind::POS_BY_NAME, 12, {{"a_position", VertexFormat::FLOAT3, 0, 0, false}}},
        {VertexLayoutKind::POS_UV_COLOR_FLOAT,
         36,
         {{"a_position", VertexFormat::FLOAT3, 0, 0, false},
          {"a_color", VertexFormat::FLOAT4, 20, 1, false},
          {"a_texCoord", VertexFormat::FLOAT2, 12, 2, false}}},
        {VertexLayoutKind::COUNT, 0, {}},
    };
    for (const Case& c : cases) {
        RecordingProgram* program = texturedProgram(5);
        program->setupVertexLayout(c.kind);
        const VertexLayout& layout = *program->getVertexLayout();
        EXPECT_EQ(layout.getStride(), c.stride) << int(c.kind);
        EXPECT_EQ(layout.getAttributes().size(), c.attributes.size()) << int(c.kind);
        for (const Attribute& expected : c.attributes) {
            // The lookup is by name and at() throws when the attribute is missing, so a missing
            // name fails the test instead of reading a default entry.
            const VertexLayout::Attribute& actual = layout.getAttributes().at(expected.name);
            EXPECT_EQ(actual.format, expected.format) << expected.name;
            EXPECT_EQ(actual.offset, expected.offset) << expected.name;
            EXPECT_EQ(actual.location, expected.location) << expected.name;
            EXPECT_EQ(actual.normalized, expected.normalized) << expected.name;
        }
        program->release();
    }

    ax::test::LogCapture log;
    RecordingProgram* normalOnly = texturedProgram(17);
    normalOnly->setupVertexLayout(VertexLayoutKind::POS_UV_NORMAL);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"The vertex attribute 'a_normal' vfmt=1 not exist, unused/optimized?\n"});
    EXPECT_EQ(normalOnly->getVertexLayout()->getAttributes().size(), 2u);
    // The stride keeps room for the skipped normal, 12 + 8 + 12 = 32, because the vertex data
    // still contains it.
    EXPECT_EQ(normalOnly->getVertexLayout()->getStride(), 32u);
    normalOnly->release();
}

}
