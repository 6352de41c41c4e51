/*
 * Links two cached shader modules into a GL program and reads back its uniform blocks, uniforms
 * and attributes. Blocks are read before uniforms, since a uniform in a block needs that block's
 * offset. The blocks lie end to end in one CPU buffer supplied by the caller, and
 * bindUniformBuffers copies changed ranges into one GL buffer per block. A failed link leaves the
 * program name at 0, which attribute lookups and the destructor test for. Construction needs a
 * current GL context.
 */
#include "renderer/backend/ProgramGL.h"

#include <algorithm>
#include <string>

#include "base/Log.h"
#include "renderer/backend/BufferGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ShaderCache.h"
#include "renderer/backend/ShaderModuleGL.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

namespace {

// Counts the terminating null, so a reported name is cut after 256 characters.
constexpr GLsizei kUniformNameCapacity = 257;
constexpr GLsizei kAttributeNameCapacity = 256;

// Arrays are known by their base name and block members without their block name.
std::string uniformBaseName(const char* reported)
{
    std::string name(reported);
    // "Params.u_colors[0]" loses its index here and its block name below, and becomes "u_colors".
    // Without a bracket, find returns npos and min keeps the full length.
    name.resize(std::min(name.size(), name.find('[')));
    if (const size_t dot = name.find('.'); dot != std::string::npos)
        name.erase(0, dot + 1);
    return name;
}

ShaderModuleGL* retainedModule(ShaderModule* module)
{
    // Takes a reference that the destructor releases. A null module passes through, and
    // compileProgram then gives up.
    auto* gl = static_cast<ShaderModuleGL*>(module);
    if (gl)
        gl->retain();
    return gl;
}

}

ProgramGL::ProgramGL(std::string_view vertexSource, std::string_view fragmentSource)
    : Program(vertexSource, fragmentSource)
{
    // The reserved kinds are not looked up later, so they keep this -1.
    builtinAttributeLocations.fill(-1);
    ShaderCache* cache = ShaderCache::getInstance();
    vertexModule = retainedModule(cache->newVertexShaderModule(vertexShader));
    fragmentModule = retainedModule(cache->newFragmentShaderModule(fragmentShader));
    compileProgram();
    // Without a linked program there is nothing to query. resolveBuiltins still runs, and its
    // lookups find nothing.
    if (program) {
        readUniformBlocks();
        readUniforms();
    }
    resolveBuiltins();
}

ProgramGL::~ProgramGL()
{
    destroyUniformBlocks();
    if (vertexModule)
        vertexModule->release();
    if (fragmentModule)
        fragmentModule->release();
    // Once the context is gone its objects went with it: there is nothing left to delete.
    if (program && GLLoader::isLoaded())
        glDeleteProgram(program);
}

void ProgramGL::compileProgram()
{
    if (!vertexModule || !fragmentModule || !vertexModule->getShader() || !fragmentModule->getShader())
        return;
    program = glCreateProgram();
    if (!program)
        return;
    glAttachShader(program, vertexModule->getShader());
    glAttachShader(program, fragmentModule->getShader());
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status)
        return;
    constexpr std::string_view where = "ax::backend::ProgramGL::compileProgram";
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating null, so 0 or 1 means there is no text.
    if (length < 2) {
        logError("{}engine:ERROR: {}: failed to link program \n", where);
    } else {
        std::string detail(size_t(length), '\0');
        glGetProgramInfoLog(program, length, nullptr, detail.data());
        // GL writes its null into the string as well; a length of 21 is cut back to 20 characters.
        detail.resize(std::min(detail.size(), detail.find('\0')));
        logError("{}engine:ERROR: {}: failed to link program: {} \n", where, MultilineText{detail});
    }
    glDeleteProgram(program);
    // Later calls take 0 as "no program", so the deleted name must not stay here.
    program = 0;
}

void ProgramGL::destroyUniformBlocks()
{
    for (UniformBlock& block : uniformBlocks)
        block.buffer->release();
    uniformBlocks.clear();
}

void ProgramGL::readUniformBlocks()
{
    uniformBufferSize = 0;
    maxLocation = -1;
    destroyUniformBlocks();
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint index = 0; index < count; ++index) {
        GLint size = 0;
        glGetActiveUniformBlockiv(program, GLuint(index), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Block index and binding point are made equal; bindUniformBuffers relies on it.
        glUniformBlockBinding(program, GLuint(index), GLuint(index));
        auto* buffer = new BufferGL(size_t(size), BufferType::UNIFORM, BufferUsage::DYNAMIC);
        // The running total is the block's place in the CPU buffer: blocks of 64 and 32 bytes get
        // offsets 0 and 64, 96 in all. Each has its own GL buffer, bound whole, so these offsets
        // need no GL alignment.
        uniformBlocks.push_back({buffer, int32_t(uniformBufferSize), size, {}});
        buffer->updateData(nullptr, size_t(size));
        uniformBufferSize += size_t(size);
    }
}

void ProgramGL::readUniforms()
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    char reported[kUniformNameCapacity];
    for (GLint index = 0; index < count; ++index) {
        GLint arrayCount = 0;
        GLenum type = 0;
        reported[0] = '\0';
        glGetActiveUniform(program, GLuint(index), kUniformNameCapacity, nullptr, &arrayCount, &type, reported);
        const std::string name = uniformBaseName(reported);
        const GLuint uniformIndex = GLuint(index);
        GLint blockIndex = -1;
        glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        UniformInfo info;
        info.count = arrayCount;
        info.type = type;
        info.size = UtilsGL::getGLDataTypeSize(type);
        // A negative index means the uniform is in no named block, as with samplers. It keeps its
        // real GL location, and offset -1 marks it as having no place in the CPU buffer.
        if (blockIndex < 0) {
            info.location = glGetUniformLocation(program, name.c_str());
            info.bufferOffset = -1;
        } else {
            GLint offset = 0;
            glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_OFFSET, &offset);
            // For a block member, location is the block's CPU offset and bufferOffset the place
            // inside the block. A member at 16 in a block at 64 lies at byte 80.
            info.location = uniformBlocks.at(size_t(blockIndex)).offset;
            info.bufferOffset = offset;
        }
        // Block offsets count as locations here, so a member of a block at 64 raises this to 65.
        maxLocation = std::max(maxLocation, info.location + 1);
        activeUniformInfos[name] = info;
    }
}

void ProgramGL::resolveBuiltins()
{
    for (const BuiltinAttribute kind : {POSITION, COLOR, TEXCOORD, NORMAL, INSTANCE})
        builtinAttributeLocations[kind] = getAttributeLocation(builtinAttributeName(kind));
    for (const BuiltinUniform kind :
         {MVP_MATRIX, TEXTURE, TEXTURE1, TEXT_COLOR, EFFECT_COLOR, EFFECT_WIDTH, LABEL_PASS})
        builtinUniformLocations[kind] = getUniformLocation(builtinUniformName(kind));
}

UniformLocation ProgramGL::getUniformLocation(std::string_view name) const
{
    UniformLocation location;
    if (auto found = activeUniformInfos.find(name); found != activeUniformInfos.end()) {
        location.location = found->second.location;
        location.offset = found->second.bufferOffset;
    }
    return location;
}

UniformLocation ProgramGL::getBuiltinUniformLocation(BuiltinUniform kind) const
{
    return kind < UNIFORM_MAX ? builtinUniformLocations[kind] : UniformLocation();
}

int32_t ProgramGL::getBuiltinAttributeLocation(BuiltinAttribute kind) const
{
    return kind < ATTRIBUTE_MAX ? builtinAttributeLocations[kind] : -1;
}

int32_t ProgramGL::getAttributeLocation(std::string_view name) const
{
    // GL reports an error when asked about program 0. The name is copied below because a
    // string_view need not end in a null.
    if (!program)
        return -1;
    return glGetAttribLocation(program, std::string(name).c_str());
}

const Program::AttributeMap& ProgramGL::getActiveAttributes() const
{
    // Filled on the first call and reused after that. A program without active attributes leaves
    // the map empty and is queried again each time.
    if (!program || !activeAttributes.empty())
        return activeAttributes;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count <= 0)
        return activeAttributes;
    activeAttributes.reserve(size_t(count));
    char name[kAttributeNameCapacity];
    for (GLint index = 0; index < count; ++index) {
        GLint arrayCount = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveAttrib(program, GLuint(index), kAttributeNameCapacity - 1, nullptr, &arrayCount, &type, name);
        AttributeBindInfo info;
        // Built-in inputs such as gl_VertexID can be listed as active; their location is -1.
        info.location = glGetAttribLocation(program, name);
        info.size = int32_t(UtilsGL::getGLDataTypeSize(type)) * arrayCount;
        info.type = type;
        activeAttributes[name] = info;
    }
    return activeAttributes;
}

void ProgramGL::bindUniformBuffers(const uint8_t* data, size_t size) const
{
    for (size_t index = 0; index < uniformBlocks.size(); ++index) {
        UniformBlock& block = uniformBlocks[index];
        const auto length = size_t(block.size);
        // A block the data doesn't fully cover is neither uploaded nor bound. With blocks at 0 to
        // 63 and 64 to 95, a size of 80 serves only the first.
        if (size_t(block.offset) + length > size)
            continue;
        const uint8_t* bytes = data + block.offset;
        // The copy starts empty, so the first call uploads; later ones do so only when the bytes
        // differ.
        if (block.uploaded.size() != length || !std::equal(bytes, bytes + length, block.uploaded.begin())) {
            // A new store each time the bytes change: a draw still reading the old one does not stall this.
            block.buffer->updateData(bytes, length);
            block.uploaded.assign(bytes, bytes + length);
        }
        // Done even for unchanged bytes, because another program may have bound its own buffer at
        // this index.
        GLStateCache::current().bindUniformBufferBase(uint32_t(index), block.buffer->getHandler());
    }
}

void ProgramGL::setSamplerSlot(int32_t location, int32_t slot) const
{
    // glUniform1i acts on the program in use, so this one must be current. GL stores the slot in
    // the program object, so the remembered values stay right across program switches.
    for (SamplerSlot& known : samplerSlots) {
        if (known.location != location)
            continue;
        if (known.slot != slot) {
            known.slot = slot;
            glUniform1i(location, slot);
        }
        return;
    }
    samplerSlots.push_back({location, slot});
    glUniform1i(location, slot);
}

}
