#pragma once

#include <string>
#include <vector>

#include "base/math/Mat4.h"
#include "base/Node.h"

namespace ax {
class Camera;
}

namespace ax::test {

// What one draw was handed, and the director's matrix stacks and visiting camera at that moment.
struct DrawCall {
    std::string name;
    Renderer* renderer;
    Mat4 transform;
    uint32_t flags;
    Mat4 modelViewTop;
    Mat4 projectionTop;
    Camera* camera;
};

// Stands in for the renderer's command queue: drawing nodes append what they would have queued.
struct DrawRecorder {
    std::vector<DrawCall> calls;

    std::vector<std::string> names() const;
    void clear() { calls.clear(); }
};

// A node that records its draws under its name.
class RecordingDrawNode : public Node {
public:
    static RecordingDrawNode* create(DrawRecorder& recorder, std::string_view name, int32_t z = 0);

    explicit RecordingDrawNode(DrawRecorder& recorder) : recorder(recorder) {}
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    DrawRecorder& recorder;
};

}
