/*
 * Has the GL driver decompress a texture, draws it one texel per pixel into an RGBA8 renderbuffer
 * and reads that back. create() runs init() once, which opens a display, makes a context current
 * without a surface and links the program. decode() relies on that context still being current on
 * the calling thread. The destructor takes down whatever init() had reached, so create() can drop
 * a half-built object on failure.
 */
#include "GlesReadback.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

namespace {

// Needs no vertex buffer: IDs 0, 1 and 2 give the positions (-1,-1), (3,-1) and (-1,3), one
// triangle that covers the whole viewport.
constexpr const char* kVertexShader = R"(#version 300 es
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One fragment per texel, read without filtering.
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform highp sampler2D image;
out vec4 colour;
void main()
{
    colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0);
}
)";

// Tries Mesa's surfaceless platform first, since it needs no window system, and falls back to the
// default display when that is missing or does not initialise.
EGLDisplay openDisplay()
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

}

std::unique_ptr<GlesReadback> GlesReadback::create(std::string& error)
{
    std::unique_ptr<GlesReadback> readback(new GlesReadback);
    if (!readback->init(error))
        return nullptr;
    return readback;
}

bool GlesReadback::init(std::string& error)
{
    display = openDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display";
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // The surface type is named because its default is a window, which a surfaceless display
    // cannot offer.
    const EGLint configAttributes[]{EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        error = "no GLES3 config";
        return false;
    }
    const EGLint contextAttributes[]{EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "no surfaceless GLES3 context";
        return false;
    }
    // A shader that failed to compile arrives as 0 and is not attached, so the failure shows up in
    // the link status below.
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        error = "read-back program did not link";
        return false;
    }
    return true;
}

GlesReadback::~GlesReadback()
{
    // The program goes first, while its context is still current.
    if (program)
        glDeleteProgram(program);
    if (context != EGL_NO_CONTEXT) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    if (display != EGL_NO_DISPLAY)
        eglTerminate(display);
}

std::vector<uint8_t> GlesReadback::decode(uint32_t glInternalFormat, const std::vector<uint8_t>& data, int width, int height)
{
    GLuint texture = 0, renderbuffer = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mip levels; with only level 0 present the texture would
    // be incomplete and the fetch undefined.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, glInternalFormat, width, height, 0, GLsizei(data.size()), data.data());
    // Read before the framebuffer calls, so that their errors are not taken for a refused upload.
    const bool uploaded = glGetError() == GL_NO_ERROR;

    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);

    std::vector<uint8_t> pixels;
    if (uploaded && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, width, height);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        pixels.resize(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Fragment row 0 fetched texel row 0, and reading starts at row 0 too, so no vertical flip
        // is needed.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &texture);
    return pixels;
}
