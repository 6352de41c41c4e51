/*
 * Turns the sprites list of an entity's kind into child sprites. Each element pairs a key with an
 * entry; pickFrameName settles the entry to one frame name, at random where there is a choice, and
 * setupSprites adds the found frame under that key.
 */
#include "world/EntityFramed.h"

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Random.h"
#include "world/definitions/EntityConfig.h"

namespace kelvor {

std::string EntityFramed::pickFrameName(const ax::Value& entry)
{
    if (entry.getType() == ax::Value::Type::STRING)
        return entry.asString();
    if (entry.getType() != ax::Value::Type::VECTOR)
        return {};
    const ax::ValueVector& choices = entry.asValueVector();
    if (choices.empty())
        return {};
    // The type of the second element decides the reading: ["leaf", 3] gives leaf-1, leaf-2 or
    // leaf-3, while ["leaf", "twig"] is a plain list of two names.
    if (choices.size() >= 2 && choices[1].getType() == ax::Value::Type::INTEGER) {
        // [base, n]: one of base-1 … base-n; a count below 1 names no frame.
        const int count = choices[1].asInt(0);
        if (count < 1)
            return {};
        return choices[0].asString() + "-" + std::to_string(ax::random(1, count));
    }
    const auto draw = static_cast<uint32_t>(ax::random(0, 0x7fffffff));
    return choices[draw % choices.size()].asString();
}

void EntityFramed::setupSprites()
{
    setTextureRect(ax::Rect());
    for (const ax::Value& element : config->sprites) {
        if (element.getType() != ax::Value::Type::VECTOR || element.asValueVector().size() < 2)
            continue;
        const ax::ValueVector& pair = element.asValueVector();
        const std::string frameName = pickFrameName(pair[1]);
        ax::SpriteFrame* frame =
            frameName.empty() ? nullptr : ax::SpriteFrameCache::getInstance()->findFrame(frameName);
        // An unknown frame leaves its key without a sprite; later elements are still tried.
        if (!frame)
            continue;
        ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(frame);
        if (!sprite)
            continue;
        addChildWithZOrder(sprite, static_cast<int32_t>(frameSprites.size()));
        setFrameSprite(pair[0].asString(), sprite);
    }
}

}
