#pragma once

#include <cstdint>
#include <string_view>

#include "base/Node.h"
#include "base/RetainedVector.h"

namespace ax {

// A node with a second, hidden list of children that hold its own make-up (backgrounds, frames,
// stencils). They are entered, exited, cleaned up, coloured and drawn with the node, but the ordinary
// child operations never see them.
class ProtectedNode : public Node {
public:
    static ProtectedNode* create();

    ~ProtectedNode() override;

    // The child must be non-null and have no parent; anything else is refused with an error line.
    virtual void addProtectedChildWithTag(Node* child, int32_t z, int32_t tag);
    virtual void addProtectedChildWithZOrder(Node* child, int32_t z);
    virtual void addProtectedChild(Node* child);
    virtual Node* getProtectedChildByTag(int32_t tag) const;
    virtual Node* getProtectedChildByName(std::string_view name) const;
    virtual void removeProtectedChild(Node* child, bool cleanup);
    virtual void removeProtectedChildByTag(int32_t tag, bool cleanup);
    virtual void removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    // Takes effect at the next visit (or ranking walk), which re-sorts the list.
    virtual void reorderProtectedChild(Node* child, int32_t z);
    virtual void sortAllProtectedChildren();
    const RetainedVector<Node>& getProtectedChildren() const { return protectedChildren; }

    void setGlobalZOrder(float z) override;
    void onEnter() override;
    void afterEnter() override;
    void onExit() override;
    void beforeExit() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateEffectiveOpacity(uint8_t parentOpacity) override;
    void updateEffectiveColor(const Color3B& parentColor) override;
    void setCameraVisibilityBits(uint16_t bits, bool applyToChildren) override;

protected:
    // Negative ordinary, negative protected, the node itself, the other protected, the other ordinary.
    void visitInDrawingOrder(Renderer* renderer, uint32_t flags, bool drawSelf);
    void clearOpacityInheritance() override;
    void clearColorInheritance() override;

private:
    bool refuses(const Node* child) const;
    void forEachProtectedChild(void (Node::*operation)());
    void visitRun(size_t& index, bool negativeOnly, const RetainedVector<Node>& list, Renderer* renderer,
                  uint32_t flags);

    RetainedVector<Node> protectedChildren;
    bool reorderDirty = false;
};

}
