#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ax {
struct SpriteSheet;
class SpriteFrame;
}

namespace kelvor::test {

// Registers texture-less frames under the given names in the sprite-frame cache (no GL needed) and
// erases them again when it goes away.
class RegisteredFrames {
public:
    RegisteredFrames() = default;
    explicit RegisteredFrames(std::initializer_list<std::string> names);
    ~RegisteredFrames();
    RegisteredFrames(const RegisteredFrames&) = delete;
    RegisteredFrames& operator=(const RegisteredFrames&) = delete;

    ax::SpriteFrame* add(const std::string& name);
    static ax::SpriteFrame* find(const std::string& name);

private:
    std::shared_ptr<ax::SpriteSheet> sheet;
    std::vector<std::string> names;
};

}
