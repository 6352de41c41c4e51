#pragma once

// The GL ES 3.0 entry points as pointers in ax::gl, filled by GLLoader. Code calls them through
// renderer/backend/GL.h; only the loader names them here directly.

#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

#include "renderer/backend/GLFunctionList.h"

namespace ax::gl {

#define AX_GL_DECLARE(type, name) extern type name;
AX_GL_FUNCTIONS(AX_GL_DECLARE)
#undef AX_GL_DECLARE

}
