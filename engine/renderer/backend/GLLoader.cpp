/*
 * Fills the GL function pointers through a lookup function supplied by the caller. One macro list
 * drives their definition, loading and clearing, so the three cannot drift apart. loadEntryPoints
 * runs first and tolerates missing framebuffer functions; ensureFramebufferFunctions then tries to
 * fill those from an extension. Other code, such as DriverBase, asks isLoaded whether GL can be
 * used.
 */
#include "renderer/backend/GLLoader.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/Log.h"
#include "renderer/backend/GLEntryPoints.h"

namespace ax::gl {

// Pointers start as null, so isLoaded is false until a load succeeds in finding glGetString.
#define AX_GL_DEFINE(type, name) type name = nullptr;
AX_GL_FUNCTIONS(AX_GL_DEFINE)
#undef AX_GL_DEFINE

}

namespace ax::backend {

namespace {

// Stores the result even when the lookup fails, so a failed lookup overwrites an earlier pointer
// with null.
template <typename Function>
bool resolve(GLLoader::ProcLookup lookup, Function& target, const char* name)
{
    target = reinterpret_cast<Function>(lookup(name));
    return target != nullptr;
}

// How one framebuffer extension names its functions. The 1D and 3D texture attachments that desktop
// extensions add have no entry point in ES, so they are not looked up.
struct FramebufferExtension {
    std::string_view suffix;
    bool hasRenderbufferQuery;
};

// Builds each name from the core name and the suffix: "glGenFramebuffers" with "EXT" becomes
// "glGenFramebuffersEXT". Single failures are not reported and leave a null pointer.
void resolveFramebufferFunctions(GLLoader::ProcLookup lookup, const FramebufferExtension& extension)
{
    auto load = [&](auto& target, std::string_view coreName) {
        const std::string name = std::string(coreName).append(extension.suffix);
        resolve(lookup, target, name.c_str());
    };
    load(::ax::gl::glIsRenderbuffer, "glIsRenderbuffer");
    load(::ax::gl::glBindRenderbuffer, "glBindRenderbuffer");
    load(::ax::gl::glDeleteRenderbuffers, "glDeleteRenderbuffers");
    load(::ax::gl::glGenRenderbuffers, "glGenRenderbuffers");
    load(::ax::gl::glRenderbufferStorage, "glRenderbufferStorage");
    // Without the query, the pointer keeps what loadEntryPoints stored in it.
    if (extension.hasRenderbufferQuery)
        load(::ax::gl::glGetRenderbufferParameteriv, "glGetRenderbufferParameteriv");
    load(::ax::gl::glIsFramebuffer, "glIsFramebuffer");
    load(::ax::gl::glBindFramebuffer, "glBindFramebuffer");
    load(::ax::gl::glDeleteFramebuffers, "glDeleteFramebuffers");
    load(::ax::gl::glGenFramebuffers, "glGenFramebuffers");
    load(::ax::gl::glCheckFramebufferStatus, "glCheckFramebufferStatus");
    load(::ax::gl::glFramebufferTexture2D, "glFramebufferTexture2D");
    load(::ax::gl::glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
    load(::ax::gl::glGetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv");
    load(::ax::gl::glGenerateMipmap, "glGenerateMipmap");
}

// Framebuffer functions may come from an extension instead (ensureFramebufferFunctions), so their
// absence does not fail the load.
constexpr std::string_view kFramebufferNames[] = {
    "glIsRenderbuffer",
    "glBindRenderbuffer",
    "glDeleteRenderbuffers",
    "glGenRenderbuffers",
    "glRenderbufferStorage",
    "glGetRenderbufferParameteriv",
    "glIsFramebuffer",
    "glBindFramebuffer",
    "glDeleteFramebuffers",
    "glGenFramebuffers",
    "glCheckFramebufferStatus",
    "glFramebufferTexture2D",
    "glFramebufferRenderbuffer",
    "glGetFramebufferAttachmentParameteriv",
    "glGenerateMipmap",
};

bool isFramebufferName(std::string_view name)
{
    return std::find(std::begin(kFramebufferNames), std::end(kFramebufferNames), name) != std::end(kFramebufferNames);
}

}

bool GLLoader::loadEntryPoints(ProcLookup lookup)
{
    bool complete = true;
// The resolve call stands left of "&& complete" on purpose: with the order reversed, the first
// missing function would stop all later ones from being looked up.
#define AX_GL_RESOLVE(type, name) \
    complete = (resolve(lookup, ::ax::gl::name, #name) || isFramebufferName(#name)) && complete;
    AX_GL_FUNCTIONS(AX_GL_RESOLVE)
#undef AX_GL_RESOLVE
    return complete;
}

bool GLLoader::ensureFramebufferFunctions(ProcLookup lookup, const ExtensionQuery& hasExtension)
{
    // One pointer stands for the whole framebuffer group, both here and in the final result.
    // Before loadEntryPoints it is null, which would send the search to the extensions needlessly.
    if (::ax::gl::glGenFramebuffers)
        return true;
    logWarn("{}OpenGL: glGenFramebuffers is nullptr, try to detect an extension\n");
    // The first extension found decides, and later ones are not tried even if its functions turn
    // out to be missing.
    if (hasExtension("GL_ARB_framebuffer_object")) {
        logInfo("{}OpenGL: ARB_framebuffer_object is supported\n");
        resolveFramebufferFunctions(lookup, {"", true});
    } else if (hasExtension("GL_EXT_framebuffer_object")) {
        logInfo("{}OpenGL: EXT_framebuffer_object is supported\n");
        resolveFramebufferFunctions(lookup, {"EXT", true});
    } else if (hasExtension("GL_ANGLE_framebuffer_blit")) {
        logInfo("{}OpenGL: GL_ANGLE_framebuffer_object is supported\n");
        resolveFramebufferFunctions(lookup, {"OES", false});
    } else {
        logError("{}OpenGL: No framebuffers extension is supported\n");
        logError("{}OpenGL: Any call to Fbo will crash!\n");
    }
    return ::ax::gl::glGenFramebuffers != nullptr;
}

bool GLLoader::isLoaded()
{
    // Looks at glGetString alone, so it can be true even though loadEntryPoints returned false for
    // another function.
    return ::ax::gl::glGetString != nullptr;
}

// Any GL call after this goes through a null pointer, so a driver that still uses GL has to be
// destroyed first. An existing driver instance is not touched here.
void GLLoader::unload()
{
#define AX_GL_RESET(type, name) ::ax::gl::name = nullptr;
    AX_GL_FUNCTIONS(AX_GL_RESET)
#undef AX_GL_RESET
}

}
