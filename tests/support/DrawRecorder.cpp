/*
 * Turns draw calls into data that a test can inspect. Each draw of a RecordingDrawNode appends a
 * DrawCall to the recorder it refers to, so several nodes can share one recorder and names then
 * gives their draw order. The recorder must outlive its nodes.
 */
#include "support/DrawRecorder.h"

#include "base/Camera.h"
#include "base/Director.h"

namespace ax::test {

std::vector<std::string> DrawRecorder::names() const
{
    std::vector<std::string> result;
    for (const DrawCall& call : calls)
        result.push_back(call.name);
    return result;
}

RecordingDrawNode* RecordingDrawNode::create(DrawRecorder& recorder, std::string_view name, int32_t z)
{
    auto* node = new RecordingDrawNode(recorder);
    node->setName(name);
    node->setLocalZOrder(z);
    // The autorelease pool holds the only reference, so the caller adds the node to a parent or
    // retains it.
    node->autorelease();
    return node;
}

void RecordingDrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Director* director = Director::getInstance();
    recorder.calls.push_back({std::string(getName()), renderer, transform, flags,
                              director->getMatrix(Director::MatrixStackType::MODELVIEW),
                              director->getMatrix(Director::MatrixStackType::PROJECTION), Camera::getVisitingCamera()});
}

}
