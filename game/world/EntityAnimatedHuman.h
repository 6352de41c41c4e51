#pragma once

// The human rig shared by players' avatars and ghosts: one skeleton whose look is put together from items
// (clothing, hair, exo suits, tools) that select attachments in named slots and tint them, with faces,
// blinking, hurt tints, the held tool with its swing or aim, and exo-suit glows on top. Never created
// itself: EntityAnimatedAvatar and EntityAnimatedGhost are its two classes.
// Reaches up to the game manager for its clock and settings: a crossing of the design.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "world/EntityAnimated.h"

namespace spine {
class Bone;
class Slot;
}

namespace kelvor {

class Item;

class EntityAnimatedHuman : public EntityAnimated {
public:
    static constexpr float kSwingStartAngle = 150.0f;
    static constexpr float kSwingEndAngle = 7.0f;
    static constexpr double kGunAimHold = 0.2;

    bool isHuman() const override { return true; }
    void onEnter() override;
    void update(float dt) override;
    void applyDetails(const ax::ValueMap& newDetails) override;
    // Fixed, whatever the skeleton's bounds.
    ax::Size getSkeletonSize() const override { return {64.0f, 128.0f}; }

    // Slot helpers: a slot the skeleton lacks makes each do nothing. An attachment the skin lacks clears
    // the slot, as an empty name does.
    spine::Slot* findSlot(std::string_view slotName) const;
    void setSlotAttachment(std::string_view slotName, std::string_view attachmentName);
    void setSlotColor(std::string_view slotName, const ax::Color3B& color);
    void setSlotAlpha(std::string_view slotName, float alpha);

    void clearTorso();
    void clearLegs();
    void clearSkirt();
    void clearTool();
    void clearExoSuit();
    void showHeadOnly();

    // Applies the appearance keys present in the map; the local avatar then posts
    // "playerDidChangeAppearance" with the map.
    void setAppearance(const ax::ValueMap& appearance);

    // Shows a face ("" is the neutral one) until now + seconds.
    void setFace(const std::string& face, float seconds);
    // The flinch of a hit; an avatar's head also takes the hurt colour of the damage type.
    void flashDamage(int32_t damageType);
    // Eases the head tint towards the skin colour, bluish while freezing or short of breath.
    void updateTint(float dt);
    void setHeldItem(Item* item);
    // A use at a world point: swing items swing, guns aim.
    void useAt(const ax::Vec2& point);
    // Poses the arm; the skeleton calls it after each of its updates.
    void updateArm(float dt);

    Item* getHeldItem() const { return heldItem; }
    Item* getMiningItem() const { return miningItem; }
    void setMiningItem(Item* item) { miningItem = item; }
    float getSwingAngle() const { return swingAngle; }
    bool isSwinging() const { return swinging; }
    double getSwingStartTime() const { return swingStartTime; }
    double getFaceUntil() const { return faceUntil; }
    bool areEyesClosed() const { return eyesClosed; }
    bool hasBareHands() const { return bareHands; }
    float getBreath() const { return breath; }
    void setBreath(float value) { breath = value; }
    float getFreeze() const { return freeze; }
    void setFreeze(float value) { freeze = value; }
    const ax::Color3B& getSkinColor() const { return skinColor; }
    const ax::Color3B& getHeadTint() const { return headTint; }
    const ax::Color3B& getHairColor() const { return hairColor; }
    const ax::Color3B& getEyeGlowColor() const { return eyeGlowColor; }
    const ax::Color3B& getTorsoGlowColor() const { return torsoGlowColor; }
    float getEyeGlowLevel() const { return eyeGlowLevel; }
    float getTorsoGlowLevel() const { return torsoGlowLevel; }
    Item* getTorsoItem() const { return torsoItem; }
    Item* getSuitItem() const { return suitItem; }
    Item* getExoTorsoItem() const { return exoTorsoItem; }
    Item* getExoLegsItem() const { return exoLegsItem; }
    spine::Bone* getUpperArmBone() const { return upperArmBone; }

protected:
    EntityAnimatedHuman() = default;

    spine::Bone* toolBone = nullptr;
    spine::Bone* upperArmBone = nullptr;
    spine::Bone* lowerArmBone = nullptr;
    spine::Bone* handBone = nullptr;
    spine::Slot* toolGlowSlot = nullptr;
    bool bareHands = false;
    Item* suitItem = nullptr;
    Item* exoTorsoItem = nullptr;
    Item* exoLegsItem = nullptr;
    Item* heldItem = nullptr;
    Item* miningItem = nullptr;
    ax::Vec2 usePoint;
    float swingAngle = 0.0f;
    float breath = 0.0f;
    float freeze = 0.0f;
    ax::Color3B skinColor;
    ax::Color3B headTint;
    ax::Color3B hairColor;
    ax::Color3B eyeGlowColor;
    ax::Color3B torsoGlowColor;
    float eyeGlowLevel = 0.0f;
    float torsoGlowLevel = 0.0f;
    bool swinging = false;
    bool armDirty = false;
    double lastUseTime = 0.0;
    double swingStartTime = 0.0;
    double faceUntil = 0.0;
    bool eyesClosed = false;
    Item* torsoItem = nullptr;

private:
    void clearSlots(std::initializer_list<std::string_view> slotNames);
    void setSlotsAttachment(std::initializer_list<std::string_view> slotNames, const std::string& attachmentName);
    void setSlotsColor(std::initializer_list<std::string_view> slotNames, const ax::Color3B& color);
    void setMixes();
    void applyTorso(Item* item);
    void applySkin(const ax::Color3B& color);
    void applyFacialGear(Item* item);
    void applyBottoms(Item* item);
    void applyFootwear(Item* item);
    void applyExoTorso(Item* item);
    void applyExoLegs(Item* item);
    void applyHandsOf(Item* torso);
    void updateGlows();
    void updateBlinking();
    void updateToolGlow(float dt);
    void poseGun();
    bool isSwingItem(const Item* item) const;
    void playSwingSound() const;
};

}
