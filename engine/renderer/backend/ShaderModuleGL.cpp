#include "renderer/backend/ShaderModuleGL.h"

#include <string>

#include "base/Log.h"
#include "renderer/backend/GL.h"
#include "renderer/backend/GLLoader.h"
#include "renderer/backend/UtilsGL.h"

namespace ax::backend {

ShaderModuleGL::ShaderModuleGL(ShaderStage stage, std::string_view source) : ShaderModule(stage)
{
    compile(source);
}

ShaderModuleGL::~ShaderModuleGL()
{
    // Once the context is gone its objects went with it: there is nothing left to delete.
    if (shader && GLLoader::isLoaded())
        glDeleteShader(shader);
}

void ShaderModuleGL::compile(std::string_view source)
{
    shader = glCreateShader(UtilsGL::toGLShaderType(stage));
    if (!shader)
        return;
    // GL reads up to the zero byte, which a string_view need not have.
    const std::string text(source);
    const char* sources[] = {text.c_str()};
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 2) {
        logError("{}engine:ERROR: Failed to compile shader without errors.\n");
    } else {
        std::string detail(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, detail.data());
        detail.resize(detail.find('\0') == std::string::npos ? detail.size() : detail.find('\0'));
        logError("{}engine:ERROR: Failed to compile shader, detail: {}\n{}\n", MultilineText{detail},
                 MultilineText{text});
    }
    glDeleteShader(shader);
    shader = 0;
}

}
