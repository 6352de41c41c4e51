#pragma once

#include <functional>
#include <string_view>

namespace ax::backend {

// Owns the GL entry points of renderer/backend/GL.h: fills them from the window library's lookup
// once a context is current. Main thread only; the pointers stay valid for the process.
class GLLoader {
public:
    using Proc = void (*)();
    using ProcLookup = Proc (*)(const char* name);
    using ExtensionQuery = std::function<bool(std::string_view name)>;

    // Resolves every GL ES 2.0 and 3.0 entry point; false when the lookup misses any of them other
    // than the framebuffer functions, which ensureFramebufferFunctions may still find.
    static bool loadEntryPoints(ProcLookup lookup);

    // The framebuffer functions, from the first of the framebuffer extensions the driver reports
    // when the core ones are missing; false when there are still none afterwards.
    static bool ensureFramebufferFunctions(ProcLookup lookup, const ExtensionQuery& hasExtension);

    // Whether entry points have been resolved for a current context.
    static bool isLoaded();

    // Forgets every entry point, so that nothing calls into a context that is gone.
    static void unload();
};

}
