/*
 * Creates the GL versions of the renderer's objects and answers what the current context can do.
 * The constructor reads the version first and ends the process if it is too old, since the later
 * queries rely on newer GL; then it gathers limits, extensions and compressed formats, and notes
 * the window's framebuffer. Feature queries are answered from that data, except ASTC, which is
 * tested by drawing a small texture and reading the pixel back. The probe functions use raw GL and
 * restore the framebuffer, vertex array and viewport they change.
 */
#include "renderer/backend/DriverGL.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include <xxhash.h>

#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Application.h"
#include "renderer/ProgramManager.h"
#include "renderer/backend/BufferGL.h"
#include "renderer/backend/CommandBufferGL.h"
#include "renderer/backend/DepthStencilStateGL.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLStateCache.h"
#include "renderer/backend/ProgramGL.h"
#include "renderer/backend/RenderPipelineGL.h"
#include "renderer/backend/RenderTargetGL.h"
#include "renderer/backend/ShaderModuleGL.h"
#include "renderer/backend/Texture2DGL.h"
#include "renderer/backend/TextureCubeGL.h"

namespace ax::backend {

namespace {

constexpr std::string_view kESPrefix = "OpenGL ES";
constexpr uint32_t kETC2RGBA8 = 37496;
constexpr uint32_t kASTC4x4 = 37808;
constexpr int32_t kPlainMessageBox = 256;

// Storing and looking up extensions both go through this function, so the seed has to be the same
// for both; a different one would make every lookup miss.
uint32_t extensionKey(std::string_view name)
{
    return XXH32(name.data(), name.size(), 0);
}

// Returns null when GL has no answer, for example without a current context; the constructor
// replaces that null.
const char* glText(uint32_t name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

// Reads the digits at the front of the text and drops them; a number beyond 16 bits reads as the largest.
uint16_t readVersionNumber(std::string_view& text)
{
    uint32_t value = 0;
    // Without a leading digit, from_chars leaves value at 0 and end at the start, so the result is
    // 0 and nothing is dropped. On overflow, end still lies behind the last digit, so the whole
    // number is dropped.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    text.remove_prefix(size_t(end - text.data()));
    if (error == std::errc::result_out_of_range || value > UINT16_MAX)
        return UINT16_MAX;
    return uint16_t(value);
}

int32_t readInteger(uint32_t name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Returns a shader the caller must delete, or 0 after logging the failure. Source must be
// null-terminated, because glShaderSource gets no length.
uint32_t compileShader(uint32_t type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating null, so 1 means an empty log.
    if (length > 1) {
        std::string detail(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, detail.data());
        // Cuts the terminator that GL wrote into the buffer, which would otherwise end up in the
        // log text.
        detail.resize(std::strlen(detail.c_str()));
        logError("{}engine:ERROR: Failed to compile shader, detail: {}\n{}\n", detail, std::string_view(source));
    } else {
        logError("{}engine:ERROR: Failed to compile shader without errors.\n");
    }
    glDeleteShader(shader);
    return 0;
}

// A constant-colour ASTC 4x4 block: full red, green at about one half, no blue, full alpha.
constexpr unsigned char kASTCBlock[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF};

constexpr const char* kProbeVertexShader =
    "#version 100\nprecision highp float;\nattribute vec3 aPos;\nattribute vec2 aTexCoord;\nvarying vec2 "
    "TexCoord;\nvoid main()\n{\n\tgl_Position = vec4(aPos, 1.0);\n\tTexCoord = vec2(aTexCoord.x, "
    "aTexCoord.y);\n}";
constexpr const char* kProbeFragmentShader =
    "#version 100\nprecision highp float;\nvarying vec2 TexCoord;\nuniform sampler2D u_tex0;\nvoid "
    "main()\n{\n\tgl_FragColor = texture2D(u_tex0, TexCoord);\n}\n";

// Draws the probe texture over a 1x1 target bound by the caller; true when it reads back as the
// block's colour.
bool drawProbe(uint32_t texture)
{
    // The index buffer binding and attribute setup belong to the bound vertex array, so a
    // temporary one keeps the caller's unchanged. The name saved here is bound again at the end.
    GLint savedVAO = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVAO);
    GLuint vao = 0;
    GLuint buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    // Four corners of five floats each: position x, y, z, then texture u, v. The two triangles
    // 0-1-3 and 1-2-3 cover the whole viewport.
    constexpr float vertices[] = {1, 1, 0, 1, 1, 1, -1, 0, 1, 0, -1, -1, 0, 0, 0, -1, 1, 0, 0, 1};
    constexpr uint16_t indices[] = {0, 1, 3, 1, 2, 3};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    // The stride is 5 floats * 4 bytes = 20, and the texture coordinates start after three floats,
    // at byte 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(1);

    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, kProbeVertexShader);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, kProbeFragmentShader);
    const GLuint program = glCreateProgram();
    // Fixed locations: the buffers above feed attributes 0 and 1.
    glBindAttribLocation(program, 0, "aPos");
    // Attribute locations take effect at link time, so both must be bound before glLinkProgram.
    glBindAttribLocation(program, 1, "aTexCoord");
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, "u_tex0"), 0);

    // The target is a single pixel, so the viewport shrinks to 1x1 for the draw and the caller's
    // is put back after the read.
    GLint savedViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glViewport(0, 0, 1, 1);
    // Black differs from the expected colour, so a draw that leaves the target untouched fails the
    // final comparison.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);

    // A program in use is merely marked for deletion, so it is released first and glDeleteProgram
    // can free it at once.
    glUseProgram(0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glBindVertexArray(GLuint(savedVAO));
    // The match is exact, with no tolerance: red 255, green 128, blue 0. Alpha is read but not
    // compared.
    return pixel[0] == 255 && pixel[1] == 128 && pixel[2] == 0;
}

// Gives drawProbe an offscreen 1x1 RGBA8 target, so that nothing shows in the window. Returns
// false when the framebuffer is incomplete.
bool renderIntoProbeTarget(uint32_t texture)
{
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The draw is skipped on an incomplete framebuffer, but the result is kept in a variable so
    // that the cleanup below runs either way.
    const bool rendered = complete && drawProbe(texture);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    // Deleting the bound framebuffer makes GL fall back to framebuffer 0, so the saved one is
    // bound after the delete. It need not be 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    return rendered;
}

}

DriverGL::DriverGL()
{
    vendor = glText(GL_VENDOR);
    renderer = glText(GL_RENDERER);
    const char* versionText = glText(GL_VERSION);
    shaderVersion = glText(GL_SHADING_LANGUAGE_VERSION);
    // The getters promise non-null texts, so a missing answer becomes an empty string.
    vendor = vendor ? vendor : "";
    renderer = renderer ? renderer : "";
    shaderVersion = shaderVersion ? shaderVersion : "";
    version = versionText ? versionText : "null";
    // A missing version text parses as 0.0, which checkVersion refuses, with "null" shown as the
    // version.
    const ParsedVersion parsed = versionText ? parseVersion(versionText) : ParsedVersion{};
    gles = parsed.gles;
    majorVersion = parsed.major;
    minorVersion = parsed.minor;
    // Must follow the three version fields it reads and precede readExtensions, since glGetStringi
    // exists from GL 3.0 on.
    checkVersion();
    readLimits();
    readExtensions();
    readCompressedFormats();
    // Takes whatever framebuffer is bound now as the default one, so the driver has to be made
    // before anything else is bound. Some platforms draw the window through a non-zero
    // framebuffer.
    defaultFBO = uint32_t(readInteger(GL_FRAMEBUFFER_BINDING));
    // Core profile GL refuses attribute setup and draws without a vertex array bound, so one is
    // made and left bound.
    glGenVertexArrays(1, &defaultVAO);
    glBindVertexArray(defaultVAO);
}

DriverGL::~DriverGL()
{
    // DriverBase's pointer still refers to this driver here, so teardown code that asks for the
    // instance reaches this object.
    ProgramManager::destroyInstance();
}

// "OpenGL ES 3.2 Mesa" loses its prefix, then everything before the 3, and gives ES 3.2. "4.6.0"
// has no prefix and gives desktop 4.6; the second dot and what follows are ignored.
DriverGL::ParsedVersion DriverGL::parseVersion(std::string_view text)
{
    ParsedVersion parsed;
    if (const size_t es = text.find(kESPrefix); es != std::string_view::npos) {
        parsed.gles = true;
        text.remove_prefix(es + kESPrefix.size());
    }
    // "major.minor" is the first number in what follows; each may have more than one digit.
    const size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos)
        return parsed;
    text.remove_prefix(start);
    parsed.major = readVersionNumber(text);
    // A number without a dot keeps minor at 0, so "3" reads as 3.0.
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        parsed.minor = readVersionNumber(text);
    }
    return parsed;
}

// ES passes from 3.0 on. Desktop 3.2 fails and 3.3 passes, while 4.0 passes by its major number
// alone, although its minor is below 3.
bool DriverGL::isSupportedVersion(const ParsedVersion& parsed)
{
    if (parsed.gles)
        return parsed.major >= 3;
    return parsed.major > 3 || (parsed.major == 3 && parsed.minor >= 3);
}

void DriverGL::checkVersion() const
{
    if (isSupportedVersion({gles, majorVersion, minorVersion}))
        return;
    const std::string message = fmt::format(
        "OpeGL ES {}.{}+ is required (your version is {}). Please upgrade the driver of your video card.", 3, 0,
        version);
    messageBox(message, "OpenGL version too old", kPlainMessageBox);
    utils::killCurrentProcess();
}

void DriverGL::readLimits()
{
    maxAttributes = readInteger(GL_MAX_VERTEX_ATTRIBS);
    maxTextureSize = readInteger(GL_MAX_TEXTURE_SIZE);
    maxTextureUnits = readInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
}

// Keeps a hash of each name and not the text, which is why dumpExtensions has to ask GL again.
void DriverGL::readExtensions()
{
    const int32_t count = readInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name)
            extensions.insert(extensionKey(name));
    }
}

void DriverGL::readCompressedFormats()
{
    const int32_t count = readInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
    if (count <= 0)
        return;
    // GL writes one entry for each format it counted, so the vector must have its full size before
    // the call.
    std::vector<GLint> formats(static_cast<size_t>(count));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    // This one format stands for ETC2 support as a whole.
    supportsETC2 = std::find(formats.begin(), formats.end(), GLint(kETC2RGBA8)) != formats.end();
}

bool DriverGL::hasExtension(std::string_view name) const
{
    return extensions.contains(extensionKey(name));
}

std::string DriverGL::dumpExtensions() const
{
    std::string names;
    const int32_t count = readInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i) {
        if (const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))))
            names.append(name).push_back(',');
    }
    return names;
}

// ETC2 was settled in the constructor and the extension cases are set lookups, but ASTC uploads,
// compiles and draws anew on each query. A caller that asks often should keep that answer.
bool DriverGL::checkForFeatureSupported(FeatureType feature) const
{
    switch (feature) {
    case FeatureType::ETC1:
        return hasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    case FeatureType::ETC2:
        return supportsETC2;
    case FeatureType::S3TC:
        return hasExtension("GL_EXT_texture_compression_s3tc");
    case FeatureType::AMD_COMPRESSED_ATC:
        return hasExtension("GL_AMD_compressed_ATC_texture");
    case FeatureType::PVRTC:
        return hasExtension("GL_IMG_texture_compression_pvrtc");
    case FeatureType::IMG_FORMAT_BGRA8888:
        return hasExtension("GL_IMG_texture_format_BGRA8888");
    case FeatureType::DISCARD_FRAMEBUFFER:
        return hasExtension("GL_EXT_discard_framebuffer");
    case FeatureType::PACKED_DEPTH_STENCIL:
        return hasExtension("GL_OES_packed_depth_stencil");
    case FeatureType::VAO:
        // Vertex array objects are core from ES 3.0 and desktop 3.0 on, which the version check requires.
        return true;
    case FeatureType::MAPBUFFER:
        return hasExtension("GL_OES_mapbuffer");
    case FeatureType::DEPTH24:
        return hasExtension("GL_OES_depth24");
    case FeatureType::ASTC:
        return rendersASTC();
    }
    return false;
}

// Talks to GL directly, past the state cache: it runs at start-up before the cache records anything.
bool DriverGL::rendersASTC() const
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, kASTC4x4, 1, 1, 0, sizeof(kASTCBlock), kASTCBlock);
    // A driver that does not know the format reports an error on the upload, and the draw is
    // skipped. An accepted upload is not enough by itself: the texture must also be sampled with
    // the right colour.
    const bool uploaded = glGetError() == GL_NO_ERROR;
    const bool rendered = uploaded && renderIntoProbeTarget(texture);
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    return rendered;
}

// Needed after code that calls GL directly, since the cache would otherwise skip changes it
// believes are already in place.
void DriverGL::resetState()
{
    GLStateCache::reset();
}

CommandBuffer* DriverGL::newCommandBuffer()
{
    return new CommandBufferGL();
}

Buffer* DriverGL::newBuffer(size_t size, BufferType type, BufferUsage usage)
{
    return new BufferGL(size, type, usage);
}
DepthStencilState* DriverGL::newDepthStencilState()
{
    return new DepthStencilStateGL();
}

RenderPipeline* DriverGL::newRenderPipeline()
{
    return new RenderPipelineGL();
}

Program* DriverGL::newProgram(std::string_view vertexSource, std::string_view fragmentSource)
{
    return new ProgramGL(vertexSource, fragmentSource);
}

ShaderModule* DriverGL::newShaderModule(ShaderStage stage, std::string_view source)
{
    return new ShaderModuleGL(stage, source);
}

// The switch has no default, so another texture type falls through to the null return, which
// callers must check.
TextureBackend* DriverGL::newTexture(const TextureDescriptor& descriptor)
{
    switch (descriptor.textureType) {
    case TextureType::TEXTURE_2D:
        return new Texture2DGL(descriptor);
    case TextureType::TEXTURE_CUBE:
        return new TextureCubeGL(descriptor);
    }
    return nullptr;
}

RenderTarget* DriverGL::newDefaultRenderTarget()
{
    return new RenderTargetGL(true, *this);
}

RenderTarget* DriverGL::newRenderTarget(TextureBackend* color, TextureBackend* depth, TextureBackend* stencil)
{
    auto* target = new RenderTargetGL(false, *this);
    // The new framebuffer is bound before its attachments are set, and nothing in this function
    // binds the previous one again.
    target->bindFrameBuffer();
    target->setColorAttachment(color);
    target->setDepthAttachment(depth);
    target->setStencilAttachment(stencil);
    return target;
}

}
