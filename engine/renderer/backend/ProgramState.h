#pragma once

#include "base/Object.h"

namespace ax::backend {

class Program;
class TextureBackend;

// A program with the values of its uniforms and textures. Uniform storage is not built yet.
class ProgramState : public Object {
public:
    // Retains the program.
    explicit ProgramState(Program* program);
    ~ProgramState() override;

    Program* getProgram() const { return program; }
    // Binds the texture to the program's built-in sampler.
    void setTexture(TextureBackend* texture) { boundTexture = texture; }
    TextureBackend* getTexture() const { return boundTexture; }

private:
    Program* program;
    TextureBackend* boundTexture = nullptr;
};

}
