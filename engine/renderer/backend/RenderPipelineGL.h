#pragma once

#include "renderer/backend/RenderPipeline.h"

namespace ax::backend {

class ProgramGL;

// Applies blend state and holds (retained) the program of the current draw.
class RenderPipelineGL : public RenderPipeline {
public:
    ~RenderPipelineGL() override;

    void update(const RenderTarget* target, const PipelineDescriptor& descriptor) override;
    void updateBlendState(const BlendDescriptor& descriptor);
    ProgramGL* getProgram() const { return program; }

private:
    ProgramGL* program = nullptr;
};

}
