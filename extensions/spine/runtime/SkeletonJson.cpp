/*
 * Builds a SkeletonData from skeleton JSON, given as text or as a file path. readSkeletonDataFile
 * loads the bytes and hands them to readSkeletonData, which checks the nesting, parses, and lets a
 * Reader walk the document. Reader goes in dependency order, bones, slots, skins, linked meshes,
 * events, then animations, since later sections look up earlier ones by name. A value that is
 * refused on the way throws ReadError through fail; readSkeletonData catches it, drops the
 * half-filled data, keeps the message in `error` and returns null. Positions and sizes are
 * multiplied by the scale while they are read.
 */
#include "spine/runtime/SkeletonJson.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <unordered_set>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "base/Log.h"
#include "spine/runtime/Animation.h"
#include "spine/runtime/AttachmentLoader.h"
#include "spine/runtime/AttachmentTimeline.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/BoneTimeline.h"
#include "spine/runtime/BoundingBoxAttachment.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/DrawOrderTimeline.h"
#include "spine/runtime/EventData.h"
#include "spine/runtime/EventTimeline.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/PathAttachment.h"
#include "spine/runtime/PointAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/Skin.h"
#include "spine/runtime/SlotColorTimeline.h"
#include "spine/runtime/SlotData.h"
#include "spine/runtime/SpineExtension.h"

namespace spine {

namespace {

using Value = rapidjson::Value;

// The format nests a handful of levels; deeper input is refused before parsing, since freeing a
// deeply nested document recurses once per level.
constexpr int kMaxNesting = 64;
// Triangle indices are 16-bit.
constexpr size_t kMaxMeshVertices = 65536;
// Clipping work per frame grows with the polygon's corners times the triangles drawn under it.
constexpr size_t kMaxClipVertices = 64;
// Draw order keys and linked meshes expand small text into large tables; these bound the expansion
// far above what real skeletons use.
constexpr size_t kMaxDrawOrderEntries = size_t(1) << 22;
// Counted in array elements, summed over all linked meshes of one file: 16,777,216 at most.
constexpr size_t kMaxLinkedMeshCopies = size_t(1) << 24;

// Carries a message from fail to the catch in readSkeletonData. It does not derive from
// std::exception, so a handler for that type would not see it.
struct ReadError {
    std::string message;
};

// Being noreturn, it can stand as the last statement of functions that return a value, such as
// hexDigit and inheritFromName.
[[noreturn]] void fail(std::string message)
{
    throw ReadError{std::move(message)};
}

// Wraps text taken from the file in quotes for an error message, after passing it through
// ax::clipForLog.
std::string quoted(std::string_view text)
{
    return fmt::format("'{}'", ax::clipForLog(text, 64));
}

// Scans the raw text once, without recursion, and counts open brackets outside strings. Sixty-four
// levels pass and the sixty-fifth is refused. It does not check that brackets match; malformed
// text is left for the parser to reject.
bool nestingWithinLimit(std::string_view json)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string. Without this, brackets inside the rest of the text would be counted wrongly.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// Null when the key is absent. rapidjson's FindMember requires an object, so values from the file
// pass through asObject or an IsObject check before they get here.
const Value* member(const Value& object, const char* key)
{
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

float toFloat(const Value& value, const char* key)
{
    if (!value.IsNumber())
        fail(fmt::format("'{}' is not a number", key));
    const double number = value.GetDouble();
    // Written as a negated comparison so that NaN fails too. The check has to precede the cast,
    // because converting a double beyond the float range is undefined; 1e39, for instance, is a
    // valid double but is refused here.
    if (!(std::fabs(number) <= FLT_MAX))
        fail(fmt::format("'{}' is out of range", key));
    return static_cast<float>(number);
}

// The fallback applies only when the key is absent; a present value of the wrong type fails
// instead. The result is unscaled, so callers multiply lengths themselves, and the fallback gets
// multiplied with it.
float number(const Value& object, const char* key, float fallback)
{
    const Value* value = member(object, key);
    return value ? toFloat(*value, key) : fallback;
}

int integer(const Value& object, const char* key, int fallback)
{
    const Value* value = member(object, key);
    if (!value)
        return fallback;
    if (!value->IsNumber())
        fail(fmt::format("'{}' is not a number", key));
    const double number = value->GetDouble();
    // Whole numbers written with a fraction part are accepted: 3.0 gives 3, while 3.5 fails. The
    // range test comes before the cast below, which would be undefined for a value outside int.
    if (!(number >= INT_MIN && number <= INT_MAX) || number != std::floor(number))
        fail(fmt::format("'{}' is not an integer", key));
    return static_cast<int>(number);
}

bool boolean(const Value& object, const char* key, bool fallback)
{
    const Value* value = member(object, key);
    if (!value)
        return fallback;
    if (!value->IsBool())
        fail(fmt::format("'{}' is not a boolean", key));
    return value->GetBool();
}

std::string string(const Value& object, const char* key, std::string_view fallback)
{
    const Value* value = member(object, key);
    // A JSON null counts as an absent key here, unlike in number, integer and boolean, where null
    // fails the type check.
    if (!value || value->IsNull())
        return std::string(fallback);
    if (!value->IsString())
        fail(fmt::format("'{}' is not a string", key));
    // Built with the explicit length, so a string containing an escaped zero character is kept
    // whole.
    return std::string(value->GetString(), value->GetStringLength());
}

std::string requiredString(const Value& object, const char* key)
{
    if (!member(object, key))
        fail(fmt::format("'{}' is missing", key));
    return string(object, key, {});
}

// A missing key and a value of another type fail with the same message. Callers may use GetArray
// on the result without checking again.
const Value& requiredArray(const Value& object, const char* key)
{
    const Value* value = member(object, key);
    if (!value || !value->IsArray())
        fail(fmt::format("'{}' is not a list", key));
    return *value;
}

// The gate before member lookups: rapidjson's object calls need an object, so each nested value
// passes here first. `what` only names the value in the message.
const Value& asObject(const Value& value, const char* what)
{
    if (!value.IsObject())
        fail(fmt::format("{} is not an object", what));
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    fail("bad colour");
}

// "rrggbb" or "rrggbbaa"; alpha stays as it was for six digits.
void parseColor(std::string_view hex, Color& color, bool withAlpha)
{
    // With alpha, both eight and six digits are accepted; without it, exactly six. Other lengths,
    // including an empty text, fail, so the loop below always has whole pairs of digits.
    if (hex.size() != (withAlpha ? 8u : 6u) && !(withAlpha && hex.size() == 6))
        fail(fmt::format("bad colour {}", quoted(hex)));
    // Starting from the current colour is what keeps alpha when only three pairs follow. "ff8000"
    // gives 255/255 = 1, 128/255 = about 0.502 and 0, with the fourth channel untouched.
    float channels[4] = {color.r, color.g, color.b, color.a};
    for (size_t i = 0; i * 2 < hex.size(); ++i)
        channels[i] = static_cast<float>(hexDigit(hex[i * 2]) * 16 + hexDigit(hex[i * 2 + 1])) / 255.0f;
    color.set(channels[0], channels[1], channels[2], channels[3]);
}

// An absent key leaves the colour as its owner constructed it; a present but malformed one fails.
void readColor(const Value& object, const char* key, Color& color, bool withAlpha)
{
    if (member(object, key))
        parseColor(string(object, key, {}), color, withAlpha);
}

// The list must already be known to be an array. Each item is range checked by toFloat before the
// factor is applied, and one item that is not a number fails the whole list.
std::vector<float> floats(const Value& list, const char* key, float factor = 1)
{
    std::vector<float> out;
    out.reserve(list.Size());
    for (const auto& item : list.GetArray())
        out.push_back(toFloat(item, key) * factor);
    return out;
}

// The match is exact and case sensitive, and an unknown mode fails rather than falling back to
// normal.
Inherit inheritFromName(const std::string& name)
{
    static const std::pair<const char*, Inherit> names[] = {
        {"normal", Inherit::Normal},
        {"onlyTranslation", Inherit::OnlyTranslation},
        {"noRotationOrReflection", Inherit::NoRotationOrReflection},
        {"noScale", Inherit::NoScale},
        {"noScaleOrReflection", Inherit::NoScaleOrReflection},
    };
    for (const auto& [text, inherit] : names)
        if (name == text)
            return inherit;
    fail(fmt::format("unknown inherit mode {}", quoted(name)));
}

BlendMode blendFromName(const std::string& name)
{
    static const std::pair<const char*, BlendMode> names[] = {
        {"normal", BlendMode::Normal},
        {"additive", BlendMode::Additive},
        {"multiply", BlendMode::Multiply},
        {"screen", BlendMode::Screen},
    };
    for (const auto& [text, mode] : names)
        if (name == text)
            return mode;
    fail(fmt::format("unknown blend mode {}", quoted(name)));
}

// A mesh whose vertices, texture coordinates and triangles come from another mesh, resolved once
// every skin has been read.
struct LinkedMesh {
    // Not owned: readLinkedMesh returns the owning pointer, which goes on to the skin.
    MeshAttachment* mesh;
    // Empty means the parent is looked up in the default skin.
    std::string skin;
    // The slot of the linked mesh itself; the parent is looked up under the same slot.
    size_t slotIndex;
    std::string parent;
};

// Walks one parsed document and fills one SkeletonData. The linked mesh lists and the draw order
// total build up over the whole walk, so a Reader serves a single file. When a step throws, `data`
// is left partly filled and the caller has to discard it.
class Reader {
public:
    Reader(SkeletonData& data, AttachmentLoader* loader, float scale) : data(data), loader(loader), scale(scale) {}

    // The order of the calls matters. Slots look up bones, skins look up both, and animations look
    // up bones, slots and events. Draw order keys also need the final number of slots. Moving a
    // section ahead of one it refers to would make valid names fail as not found.
    void read(const Value& root)
    {
        asObject(root, "the skeleton file");
        if (const Value* skeleton = member(root, "skeleton"))
            readSkeleton(asObject(*skeleton, "'skeleton'"));
        forEachInList(root, "bones", [this](const Value& bone) { readBone(bone); });
        forEachInList(root, "slots", [this](const Value& slot) { readSlot(slot); });
        readConstraints(root);
        readSkins(root);
        // Waits until all skins are in, because a linked mesh may name a parent in a skin that
        // comes later in the file.
        resolveLinkedMeshes();
        if (const Value* events = member(root, "events"))
            for (const auto& entry : asObject(*events, "'events'").GetObject())
                readEventData(std::string(entry.name.GetString(), entry.name.GetStringLength()), entry.value);
        if (const Value* animations = member(root, "animations"))
            for (const auto& entry : asObject(*animations, "'animations'").GetObject())
                readAnimation(std::string(entry.name.GetString(), entry.name.GetStringLength()), asObject(entry.value, "an animation"));
    }

private:
    // An absent key is the same as an empty list. A present key must hold a list, and each of its
    // items must be an object, or reading fails.
    template <typename Function>
    static void forEachInList(const Value& object, const char* key, Function function)
    {
        if (!member(object, key))
            return;
        for (const auto& item : requiredArray(object, key).GetArray())
            function(asObject(item, key));
    }

    // The bounds are lengths and get scaled; the frame rate is not.
    void readSkeleton(const Value& skeleton)
    {
        data.hash = string(skeleton, "hash", {});
        data.version = string(skeleton, "spine", {});
        data.x = number(skeleton, "x", 0) * scale;
        data.y = number(skeleton, "y", 0) * scale;
        data.width = number(skeleton, "width", 0) * scale;
        data.height = number(skeleton, "height", 0) * scale;
        data.fps = number(skeleton, "fps", 30);
        data.imagesPath = string(skeleton, "images", {});
        data.audioPath = string(skeleton, "audio", {});
    }

    // For references that must resolve: an unknown name ends the read, so callers get a reference
    // and need no null check.
    BoneData& boneNamed(const std::string& name)
    {
        BoneData* bone = data.findBone(name);
        if (!bone)
            fail(fmt::format("bone {} not found", quoted(name)));
        return *bone;
    }

    SlotData& slotNamed(const std::string& name)
    {
        SlotData* slot = data.findSlot(name);
        if (!slot)
            fail(fmt::format("slot {} not found", quoted(name)));
        return *slot;
    }

    void readBone(const Value& json)
    {
        BoneData* parent = nullptr;
        // A parent must come earlier, which also rules out cycles.
        const std::string parentName = string(json, "parent", {});
        if (!parentName.empty())
            parent = &boneNamed(parentName);
        // The index is the number of bones added so far, which makes it equal to the bone's
        // position in getBones(). This holds only because each bone is added before the next one
        // is read.
        auto bone = std::make_unique<BoneData>(static_cast<int>(data.getBones().size()), requiredString(json, "name"), parent);
        bone->length = number(json, "length", 0) * scale;
        bone->x = number(json, "x", 0) * scale;
        bone->y = number(json, "y", 0) * scale;
        // Angles, scale factors and shear do not depend on the unit of length, so only length, x
        // and y above take the scale.
        bone->rotation = number(json, "rotation", 0);
        bone->scaleX = number(json, "scaleX", 1);
        bone->scaleY = number(json, "scaleY", 1);
        bone->shearX = number(json, "shearX", 0);
        bone->shearY = number(json, "shearY", 0);
        // "transform" is the key's name before 4.2.
        bone->inherit = inheritFromName(string(json, "inherit", string(json, "transform", "normal")));
        bone->skinRequired = boolean(json, "skin", false);
        readColor(json, "color", bone->color, true);
        data.addBone(std::move(bone));
    }

    void readSlot(const Value& json)
    {
        const std::string name = requiredString(json, "name");
        BoneData& bone = boneNamed(requiredString(json, "bone"));
        // As with bones, the index is the slot's position in getSlots(). Draw order offsets and
        // skin attachments rely on it.
        auto slot = std::make_unique<SlotData>(static_cast<int>(data.getSlots().size()), name, bone);
        readColor(json, "color", slot->getColor(), true);
        // The flag records that the key was there, so a dark colour of "000000" still differs from
        // having none. Dark colours carry no alpha, and eight digits fail.
        if (member(json, "dark")) {
            parseColor(string(json, "dark", {}), slot->getDarkColor(), false);
            slot->setHasDarkColor(true);
        }
        slot->setAttachmentName(string(json, "attachment", {}));
        slot->setBlendMode(blendFromName(string(json, "blend", "normal")));
        data.addSlot(std::move(slot));
    }

    // Only counts the entries of each kind; nothing is stored in `data`. The lists are still
    // checked, so one that is not a list of objects fails the file.
    void readConstraints(const Value& root)
    {
        size_t counts[4] = {};
        const char* kinds[4] = {"ik", "transform", "path", "physics"};
        for (size_t i = 0; i < 4; ++i)
            forEachInList(root, kinds[i], [&](const Value& constraint) {
                // Called for its check alone: a constraint without a name fails.
                requiredString(constraint, "name");
                ++counts[i];
            });
        if (counts[0] + counts[1] + counts[2] + counts[3] > 0)
            ax::logInfo("{}[SkeletonJson] Constraints are read but not applied: {} ik, {} transform, {} path, {} physics\n",
                counts[0], counts[1], counts[2], counts[3]);
    }

    void readSkins(const Value& root)
    {
        const Value* skins = member(root, "skins");
        if (!skins)
            return;
        // Here the skins are an object, and each member name is a skin name whose value maps slots
        // to attachments directly. Such skins list no bones.
        if (skins->IsObject()) {
            // The layout before 4.0: skin name -> slots.
            for (const auto& entry : skins->GetObject()) {
                auto skin = std::make_unique<Skin>(std::string(entry.name.GetString(), entry.name.GetStringLength()));
                readSkinAttachments(*skin, asObject(entry.value, "a skin"));
                addSkin(std::move(skin));
            }
            return;
        }
        forEachInList(root, "skins", [this](const Value& json) {
            auto skin = std::make_unique<Skin>(requiredString(json, "name"));
            if (member(json, "bones"))
                for (const auto& name : requiredArray(json, "bones").GetArray()) {
                    // Checked first because GetString requires a string value.
                    if (!name.IsString())
                        fail("a skin bone is not a name");
                    skin->getBones().push_back(&boneNamed(name.GetString()));
                }
            if (const Value* attachments = member(json, "attachments"))
                readSkinAttachments(*skin, asObject(*attachments, "'attachments'"));
            addSkin(std::move(skin));
        });
    }

    void addSkin(std::unique_ptr<Skin> skin) { data.addSkin(std::move(skin)); }

    // The nesting is slot name, then attachment key, then attachment. An entry for a slot that
    // does not exist fails even when it holds no attachments.
    void readSkinAttachments(Skin& skin, const Value& slots)
    {
        for (const auto& slotEntry : slots.GetObject()) {
            const SlotData& slot = slotNamed(slotEntry.name.GetString());
            for (const auto& entry : asObject(slotEntry.value, "a slot's attachments").GetObject()) {
                const std::string name(entry.name.GetString(), entry.name.GetStringLength());
                // A null result means the loader supplied no attachment. The entry is then left
                // out of the skin and reading goes on.
                auto attachment = readAttachment(skin, asObject(entry.value, "an attachment"), static_cast<size_t>(slot.getIndex()), name);
                if (attachment)
                    skin.setAttachment(static_cast<size_t>(slot.getIndex()), name, std::move(attachment));
            }
        }
    }

    // Asks the loader for an object of the right type, takes ownership of it and hands it to the
    // reader for that type. Each of those passes a null through. A type that is not listed fails.
    std::unique_ptr<Attachment> readAttachment(Skin& skin, const Value& json, size_t slotIndex, const std::string& key)
    {
        // Each name falls back to the one before it: under the key "head" with only "name" set to
        // "head-big", the path is "head-big" too. The skin still files the attachment under
        // "head", and that key is what a linked mesh's parent must match.
        const std::string name = string(json, "name", key);
        const std::string path = string(json, "path", name);
        const std::string type = string(json, "type", "region");
        if (type == "region")
            return readRegion(json, std::unique_ptr<RegionAttachment>(loader->newRegionAttachment(skin, name, path)));
        if (type == "mesh")
            return readMesh(json, std::unique_ptr<MeshAttachment>(loader->newMeshAttachment(skin, name, path)));
        if (type == "linkedmesh")
            return readLinkedMesh(json, std::unique_ptr<MeshAttachment>(loader->newMeshAttachment(skin, name, path)), slotIndex);
        if (type == "boundingbox") {
            std::unique_ptr<BoundingBoxAttachment> box(loader->newBoundingBoxAttachment(skin, name));
            if (box) {
                // Two floats for each vertex, x and y.
                readVertices(json, *box, vertexCount(json, kMaxMeshVertices, "bounding box") * 2);
                readColor(json, "color", box->getColor(), true);
            }
            return box;
        }
        if (type == "path")
            return readPath(json, std::unique_ptr<PathAttachment>(loader->newPathAttachment(skin, name)));
        if (type == "point")
            return readPoint(json, std::unique_ptr<PointAttachment>(loader->newPointAttachment(skin, name)));
        if (type == "clipping")
            return readClipping(json, std::unique_ptr<ClippingAttachment>(loader->newClippingAttachment(skin, name)));
        fail(fmt::format("unknown attachment type {}", quoted(type)));
    }

    std::unique_ptr<Attachment> readRegion(const Value& json, std::unique_ptr<RegionAttachment> region)
    {
        if (!region)
            return nullptr;
        region->setPath(string(json, "path", region->getName()));
        region->x = number(json, "x", 0) * scale;
        region->y = number(json, "y", 0) * scale;
        region->scaleX = number(json, "scaleX", 1);
        region->scaleY = number(json, "scaleY", 1);
        region->rotation = number(json, "rotation", 0);
        // The fallback is in file units and is scaled like a given value: with a scale of 0.5, a
        // missing width becomes 16.
        region->width = number(json, "width", 32) * scale;
        region->height = number(json, "height", 32) * scale;
        readColor(json, "color", region->getColor(), true);
        // Called last, once position, size, rotation and scale are all set.
        region->updateRegion();
        return region;
    }

    // The number of texture coordinates fixes the vertex count, and the vertices, triangle indices
    // and hull are then checked against it. The coordinates must therefore be read first.
    std::unique_ptr<Attachment> readMesh(const Value& json, std::unique_ptr<MeshAttachment> mesh)
    {
        if (!mesh)
            return nullptr;
        readMeshLook(json, *mesh);
        const std::vector<float> uvs = floats(requiredArray(json, "uvs"), "uvs");
        // An odd count would leave a vertex with only one coordinate. The upper limit keeps the
        // largest index at 65535, which still fits the unsigned short used below.
        if (uvs.size() % 2 != 0 || uvs.size() / 2 > kMaxMeshVertices)
            fail("bad mesh texture coordinates");
        const size_t vertexCount = uvs.size() / 2;
        readVertices(json, *mesh, uvs.size());
        auto& regionUVs = mesh->getRegionUVs();
        regionUVs.setSize(uvs.size());
        std::copy(uvs.begin(), uvs.end(), regionUVs.buffer());
        auto& triangles = mesh->getTriangles();
        const Value& indices = requiredArray(json, "triangles");
        if (indices.Size() % 3 != 0)
            fail("mesh triangle list is not a multiple of three");
        triangles.setCapacity(indices.Size());
        for (const auto& index : indices.GetArray()) {
            // Checked before narrowing to 16 bits. IsUint also refuses negative and fractional
            // numbers, so each stored index points at a vertex of this mesh.
            if (!index.IsUint() || index.GetUint() >= vertexCount)
                fail("mesh triangle index out of range");
            triangles.add(static_cast<unsigned short>(index.GetUint()));
        }
        const int hull = integer(json, "hull", 0);
        if (hull < 0 || static_cast<size_t>(hull) > vertexCount)
            fail("mesh hull out of range");
        // The file counts hull vertices, while the mesh stores the number of floats: a hull of 4
        // becomes 8. The check above keeps the product far inside int.
        mesh->setHullLength(hull * 2);
        mesh->updateRegion();
        return mesh;
    }

    // The settings a linked mesh has for itself, shared by readMesh and readLinkedMesh. The
    // geometry is not touched here.
    void readMeshLook(const Value& json, MeshAttachment& mesh)
    {
        mesh.setPath(string(json, "path", mesh.getName()));
        readColor(json, "color", mesh.getColor(), true);
        mesh.width = number(json, "width", 32) * scale;
        mesh.height = number(json, "height", 32) * scale;
    }

    // Reads only the mesh's own look and notes where its geometry will come from. Until
    // resolveLinkedMeshes has run, the mesh has no geometry and updateRegion has not been called
    // here.
    std::unique_ptr<Attachment> readLinkedMesh(const Value& json, std::unique_ptr<MeshAttachment> mesh, size_t slotIndex)
    {
        if (!mesh)
            return nullptr;
        readMeshLook(json, *mesh);
        linkedMeshes.push_back({mesh.get(), string(json, "skin", {}), slotIndex, requiredString(json, "parent")});
        // Kept apart from the list so that resolveLinkedMeshes can tell in one lookup whether a
        // parent is itself linked.
        pendingLinks.insert(mesh.get());
        return mesh;
    }

    // Copies geometry from each parent into the mesh that names it. Since a parent may not be
    // linked itself, the order of the list does not matter: each source was completely read by
    // readMesh.
    void resolveLinkedMeshes()
    {
        size_t copied = 0;
        for (const auto& linked : linkedMeshes) {
            const Skin* skin = linked.skin.empty() ? data.getDefaultSkin() : data.findSkin(linked.skin);
            if (!skin)
                fail(fmt::format("skin {} not found", quoted(linked.skin)));
            Attachment* parent = skin->getAttachment(linked.slotIndex, linked.parent);
            // The parent must be a MeshAttachment exactly, which is what makes the cast below
            // valid. A region or a path under the same key is refused.
            if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti))
                fail(fmt::format("parent mesh {} not found", quoted(linked.parent)));
            auto& source = static_cast<MeshAttachment&>(*parent);
            MeshAttachment& mesh = *linked.mesh;
            // Added up before anything is copied, so the limit stops the read ahead of the
            // allocation. An unweighted parent with 100 vertices and 150 triangles adds 200 + 0 +
            // 200 + 450 = 850 elements for each mesh linked to it.
            copied += source.getVertices().size() + source.getBones().size() + source.getRegionUVs().size() + source.getTriangles().size();
            if (copied > kMaxLinkedMeshCopies)
                fail("linked meshes copy too much");
            // Linked meshes name a mesh of their own; chains (and loops) are refused.
            if (isPendingLink(source))
                fail("a linked mesh names another linked mesh");
            mesh.getBones() = source.getBones();
            mesh.getVertices() = source.getVertices();
            // Copied on its own because, with weights, the size of the vertices list no longer
            // gives the number of vertices.
            mesh.setWorldVerticesLength(source.getWorldVerticesLength());
            mesh.getRegionUVs() = source.getRegionUVs();
            mesh.getTriangles() = source.getTriangles();
            mesh.setHullLength(source.getHullLength());
            mesh.updateRegion();
        }
    }

    // Entries are not removed once resolved, so this stays true for each linked mesh during the
    // whole pass, wherever it stands in the list.
    bool isPendingLink(const MeshAttachment& mesh) const { return pendingLinks.count(&mesh) != 0; }

    // `length` floats of vertices (two per vertex): plain x, y pairs when the list has exactly that many
    // numbers, otherwise per vertex a bone count followed by bone index, x, y and weight per bone.
    void readVertices(const Value& json, VertexAttachment& attachment, size_t length)
    {
        const std::vector<float> values = floats(requiredArray(json, "vertices"), "vertices");
        attachment.setWorldVerticesLength(length);
        auto& vertices = attachment.getVertices();
        // The size alone tells the two layouts apart. A weighted vertex takes at least five
        // numbers (a count and one bone's four) against two for a plain one, so a complete
        // weighted list is longer than `length` unless both are empty.
        if (values.size() == length) {
            vertices.setSize(length);
            for (size_t i = 0; i < length; ++i)
                vertices[i] = values[i] * scale;
            return;
        }
        // The weighted layout is split over two lists. For "2, 0, 5, 5, 0.5, 1, -5, 5, 0.5" with a
        // scale of 1, the bones become 2, 0, 1 and the vertices 5, 5, 0.5, -5, 5, 0.5. Each vertex
        // thus adds its count and indices to one list and three floats per bone to the other.
        auto& bones = attachment.getBones();
        const size_t boneTotal = data.getBones().size();
        size_t i = 0;
        for (size_t vertex = 0; vertex < length / 2; ++vertex) {
            if (i >= values.size())
                fail("weighted vertices end early");
            const float count = values[i++];
            // The count came in as a float, so it must be whole and in range before the cast. With
            // no bones in the skeleton, no count passes.
            if (!(count >= 1 && count <= static_cast<float>(boneTotal)) || count != std::floor(count))
                fail("bad weighted vertex bone count");
            const size_t boneCount = static_cast<size_t>(count);
            // `i` is never above the size here, so the subtraction cannot wrap. This one check
            // covers the inner loop's reads at i to i + 3 for each bone.
            if (values.size() - i < boneCount * 4)
                fail("weighted vertices end early");
            bones.add(static_cast<int>(boneCount));
            for (size_t b = 0; b < boneCount; ++b, i += 4) {
                const float boneIndex = values[i];
                if (!(boneIndex >= 0 && boneIndex < static_cast<float>(boneTotal)) || boneIndex != std::floor(boneIndex))
                    fail("weighted vertex bone index out of range");
                bones.add(static_cast<int>(boneIndex));
                vertices.add(values[i + 1] * scale);
                vertices.add(values[i + 2] * scale);
                // The weight is a share and not a length, so it is stored unscaled.
                vertices.add(values[i + 3]);
            }
        }
        // Numbers left over mean the list describes more vertices than were declared.
        if (i != values.size())
            fail("weighted vertices do not match the vertex count");
    }

    // An attachment's "vertexCount", refused outside 0 to limit.
    static size_t vertexCount(const Value& json, size_t limit, const char* kind)
    {
        // A missing count reads as 0, which is allowed. The callers double the result to get the
        // number of floats that readVertices expects.
        const int count = integer(json, "vertexCount", 0);
        if (count < 0 || static_cast<size_t>(count) > limit)
            fail(fmt::format("bad {} vertex count", kind));
        return static_cast<size_t>(count);
    }

    std::unique_ptr<Attachment> readPath(const Value& json, std::unique_ptr<PathAttachment> path)
    {
        if (!path)
            return nullptr;
        path->closed = boolean(json, "closed", false);
        path->constantSpeed = boolean(json, "constantSpeed", true);
        readVertices(json, *path, vertexCount(json, kMaxMeshVertices, "path") * 2);
        // The lengths are distances, so they take the same scale as the vertices.
        const std::vector<float> lengths = floats(requiredArray(json, "lengths"), "lengths", scale);
        path->getLengths().setSize(lengths.size());
        std::copy(lengths.begin(), lengths.end(), path->getLengths().buffer());
        return path;
    }

    std::unique_ptr<Attachment> readPoint(const Value& json, std::unique_ptr<PointAttachment> point)
    {
        if (!point)
            return nullptr;
        point->x = number(json, "x", 0) * scale;
        point->y = number(json, "y", 0) * scale;
        point->rotation = number(json, "rotation", 0);
        return point;
    }

    std::unique_ptr<Attachment> readClipping(const Value& json, std::unique_ptr<ClippingAttachment> clip)
    {
        if (!clip)
            return nullptr;
        const std::string end = string(json, "end", {});
        // A named end slot must exist. Without a name the attachment keeps the end slot it was
        // constructed with.
        if (!end.empty())
            clip->setEndSlot(&slotNamed(end));
        const int corners = integer(json, "vertexCount", 0);
        // Every frame triangulates the polygon and clips each triangle drawn under it against every
        // piece, so a polygon of many corners costs a frame that no skeleton can afford.
        if (corners > static_cast<int>(kMaxClipVertices))
            fail(fmt::format("clipping attachment {} has {} vertices, more than {}", quoted(clip->getName()), corners, kMaxClipVertices));
        // Counts that are too large have already failed above with the attachment's name in the
        // message, so what is left for vertexCount to refuse is a negative one.
        readVertices(json, *clip, vertexCount(json, kMaxClipVertices, "clipping") * 2);
        readColor(json, "color", clip->getColor(), true);
        return clip;
    }

    void readEventData(std::string name, const Value& json)
    {
        asObject(json, "an event");
        auto event = std::make_unique<EventData>(std::move(name));
        event->intValue = integer(json, "int", 0);
        event->floatValue = number(json, "float", 0);
        event->stringValue = string(json, "string", {});
        event->audioPath = string(json, "audio", {});
        // Volume and balance are looked at only for events with audio; otherwise they keep the
        // values EventData was constructed with.
        if (!event->audioPath.empty()) {
            event->volume = number(json, "volume", 1);
            event->balance = number(json, "balance", 0);
        }
        data.addEvent(std::move(event));
    }

    // Collects the timelines in a fixed order: bones, slots, draw order, events. A bone or slot
    // that an entry names must exist, or the whole file fails. All timelines move into one
    // Animation at the end.
    void readAnimation(std::string name, const Value& json)
    {
        std::vector<std::unique_ptr<Timeline>> timelines;
        if (const Value* bones = member(json, "bones"))
            for (const auto& entry : asObject(*bones, "'bones'").GetObject())
                readBoneTimelines(boneNamed(entry.name.GetString()), asObject(entry.value, "bone timelines"), timelines);
        if (const Value* slots = member(json, "slots"))
            for (const auto& entry : asObject(*slots, "'slots'").GetObject())
                readSlotTimelines(slotNamed(entry.name.GetString()), asObject(entry.value, "slot timelines"), timelines);
        // Both spellings of the key are accepted, and "drawOrder" wins when both are there.
        const Value* drawOrder = member(json, "drawOrder");
        if (!drawOrder)
            drawOrder = member(json, "draworder");
        // A timeline without keys has nothing to apply, and applying one would read its first key.
        if (drawOrder && !keyList(*drawOrder).Empty())
            timelines.push_back(readDrawOrder(*drawOrder));
        if (member(json, "events") && !requiredArray(json, "events").Empty())
            timelines.push_back(readEvents(requiredArray(json, "events")));
        // The animation lasts as long as its longest timeline, and 0 without any. It has to be
        // worked out before the timelines are moved away below.
        float duration = 0;
        for (const auto& timeline : timelines)
            duration = std::max(duration, timeline->getDuration());
        data.addAnimation(std::make_unique<Animation>(std::move(name), std::move(timelines), duration));
    }

    // Checks each key once up front, so that the code reading the keys can look up members without
    // testing for an object again.
    static const Value& keyList(const Value& value)
    {
        if (!value.IsArray())
            fail("a timeline is not a list");
        for (const auto& key : value.GetArray())
            asObject(key, "a timeline key");
        return value;
    }

    void readBoneTimelines(const BoneData& bone, const Value& json, std::vector<std::unique_ptr<Timeline>>& timelines)
    {
        using Kind = BoneTimeline::Kind;
        // One row for each timeline name: the kind it makes, the keys holding its one or two
        // values, the value used when such a key is absent, and whether the values are distances
        // that take the scale.
        struct Name {
            const char* text;
            Kind kind;
            const char* first;
            const char* second;
            float fallback;
            bool scaled;
        };
        // The fallback leaves a bone's value as it is: 0 for amounts that are added, 1 for scale
        // factors. With a scale of 0.5, a "translate" key holding only an x of 10 gives 5 and 0.
        static const Name names[] = {
            {"rotate", Kind::Rotate, "value", nullptr, 0, false},
            {"translate", Kind::Translate, "x", "y", 0, true},
            {"translatex", Kind::TranslateX, "value", nullptr, 0, true},
            {"translatey", Kind::TranslateY, "value", nullptr, 0, true},
            {"scale", Kind::Scale, "x", "y", 1, false},
            {"scalex", Kind::ScaleX, "value", nullptr, 1, false},
            {"scaley", Kind::ScaleY, "value", nullptr, 1, false},
            {"shear", Kind::Shear, "x", "y", 0, false},
            {"shearx", Kind::ShearX, "value", nullptr, 0, false},
            {"sheary", Kind::ShearY, "value", nullptr, 0, false},
        };
        for (const auto& entry : json.GetObject()) {
            const std::string_view timelineName(entry.name.GetString(), entry.name.GetStringLength());
            const auto name = std::find_if(std::begin(names), std::end(names), [&](const Name& n) { return timelineName == n.text; });
            // Timelines with other names are skipped without an error, before their value is
            // looked at.
            if (name == std::end(names))
                continue;
            const Value& keys = keyList(entry.value);
            if (keys.Empty())
                continue;
            auto timeline = std::make_unique<BoneTimeline>(name->kind, keys.Size(), bone.getIndex());
            const float valueScale = name->scaled ? scale : 1;
            // The same scale goes to the values and to the curves' control points, which keeps
            // both in one unit.
            readCurveKeys(keys, *timeline, valueScale, [&](const Value& key, float* values) {
                // Rotation keys were "angle" before 4.0.
                const char* first = name->kind == Kind::Rotate && !member(key, "value") ? "angle" : name->first;
                values[0] = number(key, first, name->fallback) * valueScale;
                if (name->second)
                    values[1] = number(key, name->second, name->fallback) * valueScale;
            });
            timelines.push_back(std::move(timeline));
        }
    }

    void readSlotTimelines(const SlotData& slot, const Value& json, std::vector<std::unique_ptr<Timeline>>& timelines)
    {
        using Kind = SlotColorTimeline::Kind;
        for (const auto& entry : json.GetObject()) {
            const std::string_view name(entry.name.GetString(), entry.name.GetStringLength());
            // Runs before the name is compared, so here even a timeline with an unknown name must
            // be a list of objects.
            const Value& keys = keyList(entry.value);
            if (keys.Empty())
                continue;
            if (name == "attachment") {
                // These keys switch an attachment and have nothing to interpolate, so no curve is
                // read. A missing or null name is passed on as an empty one.
                auto timeline = std::make_unique<AttachmentTimeline>(keys.Size(), slot.getIndex());
                for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
                    timeline->setFrame(i, number(keys[i], "time", 0), string(keys[i], "name", {}));
                timelines.push_back(std::move(timeline));
                continue;
            }
            // Set on each path that goes on past this chain; other names skip the entry. Two of
            // the kinds have a second accepted name.
            Kind kind;
            if (name == "rgba" || name == "color")
                kind = Kind::Rgba;
            else if (name == "rgb")
                kind = Kind::Rgb;
            else if (name == "alpha")
                kind = Kind::Alpha;
            else if (name == "rgba2" || name == "twoColor")
                kind = Kind::Rgba2;
            else if (name == "rgb2")
                kind = Kind::Rgb2;
            else
                continue;
            auto timeline = std::make_unique<SlotColorTimeline>(kind, keys.Size(), slot.getIndex());
            readCurveKeys(keys, *timeline, 1, [&](const Value& key, float* values) { readColorKey(key, kind, values); });
            timelines.push_back(std::move(timeline));
        }
    }

    // Writes a key's channels one after another: light red, green and blue, then alpha if the kind
    // has it, then the dark colour if there is one. Alpha fills 1 value, Rgb 3, Rgba 4, Rgb2 6 and
    // Rgba2 7, all within the eight that readCurveKeys provides.
    static void readColorKey(const Value& key, SlotColorTimeline::Kind kind, float* values)
    {
        using Kind = SlotColorTimeline::Kind;
        if (kind == Kind::Alpha) {
            values[0] = number(key, "value", 1);
            return;
        }
        Color light;
        Color dark{0, 0, 0, 1};
        const bool twoColor = kind == Kind::Rgba2 || kind == Kind::Rgb2;
        const bool withAlpha = kind == Kind::Rgba || kind == Kind::Rgba2;
        // Two-colour keys store their first colour under "light", the others under "color". A key
        // without it fails; there is no fallback colour.
        parseColor(requiredString(key, twoColor ? "light" : "color"), light, withAlpha);
        size_t n = 0;
        values[n++] = light.r;
        values[n++] = light.g;
        values[n++] = light.b;
        if (withAlpha)
            values[n++] = light.a;
        if (!twoColor)
            return;
        parseColor(requiredString(key, "dark"), dark, false);
        values[n++] = dark.r;
        values[n++] = dark.g;
        values[n++] = dark.b;
    }

    // Each key's "curve" shapes the stretch to the next key: "stepped", or four numbers
    // (cx1, cy1, cx2, cy2) per value.
    template <typename ReadValues>
    static void readCurveKeys(const Value& keys, CurveTimeline& timeline, float valueScale, ReadValues readValues)
    {
        // Shared by all keys, so `readValues` must write each value its timeline uses, or the
        // previous key's would carry over.
        float values[8] = {};
        // All frames are set before any curve. When the second loop shapes the stretch after key
        // i, both of its ends are already in place.
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
            readValues(keys[i], values);
            timeline.setFrame(i, number(keys[i], "time", 0), values);
        }
        // The last key has no stretch after it, so a curve given there is ignored. Adding to `i`
        // rather than subtracting from the size avoids wrapping below zero on an empty list.
        for (rapidjson::SizeType i = 0; i + 1 < keys.Size(); ++i) {
            const Value* curve = member(keys[i], "curve");
            if (!curve)
                continue;
            if (curve->IsString()) {
                // Other strings are ignored and leave the stretch as the timeline set it up.
                if (std::string_view(curve->GetString()) == "stepped")
                    timeline.setStepped(i);
                continue;
            }
            if (!curve->IsArray())
                continue;
            const std::vector<float> points = floats(*curve, "curve");
            // Guards the pointer arithmetic below. A timeline of two values, such as translate,
            // needs 8 numbers, and one of seven needs 28; extra numbers are ignored.
            if (points.size() < timeline.getValueCount() * 4)
                fail("a curve has too few control points");
            for (size_t v = 0; v < timeline.getValueCount(); ++v) {
                // Value 1 of a translate curve uses points 4 to 7. The y coordinates are in the
                // unit of the value and get its scale; the x coordinates pass through unchanged.
                const float* p = &points[v * 4];
                timeline.setBezier(i, v, p[0], p[1] * valueScale, p[2], p[3] * valueScale);
            }
        }
    }

    std::unique_ptr<Timeline> readDrawOrder(const Value& value)
    {
        const Value& keys = keyList(value);
        auto timeline = std::make_unique<DrawOrderTimeline>(keys.Size());
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
            // Stays empty for a key without offsets, which then costs nothing against the limit.
            std::vector<int> order;
            if (member(keys[i], "offsets") && !requiredArray(keys[i], "offsets").Empty()) {
                // Each key with offsets grows to one entry per slot, however short its text is.
                // With 1000 slots the limit of 4,194,304 allows 4194 such keys in the whole file.
                // Counting comes before the list is built.
                drawOrderEntries += data.getSlots().size();
                if (drawOrderEntries > kMaxDrawOrderEntries)
                    fail("draw order keys are too many for the slots");
                order = readDrawOrderOffsets(requiredArray(keys[i], "offsets"));
            }
            timeline->setFrame(i, number(keys[i], "time", 0), std::move(order));
        }
        return timeline;
    }

    // Slots listed with offsets move by them; the others keep their relative order in what is left.
    std::vector<int> readDrawOrderOffsets(const Value& offsets)
    {
        // The result holds a slot index for each draw position. With four slots and slot 0 moved
        // by 2, position 2 takes slot 0, slots 1, 2 and 3 are unchanged, and filling from the back
        // gives 1, 2, 0, 3.
        const int slotCount = static_cast<int>(data.getSlots().size());
        // -1 marks a position that is still free; slot indices are never negative.
        std::vector<int> order(static_cast<size_t>(slotCount), -1);
        std::vector<int> unchanged;
        int original = 0;
        for (const auto& offset : offsets.GetArray()) {
            asObject(offset, "a draw order offset");
            const int slotIndex = slotNamed(requiredString(offset, "slot")).getIndex();
            // `original` is the first slot not handled yet, so this catches both a slot listed too
            // early and one listed twice.
            if (slotIndex < original)
                fail("draw order offsets are out of slot order");
            // The slots passed over have no offset and wait in ascending order for the positions
            // left free.
            while (original < slotIndex)
                unchanged.push_back(original++);
            const long target = static_cast<long>(original) + integer(offset, "offset", 0);
            // The move is counted from the slot's own index. The target must lie within the list
            // and must not be taken by an earlier offset, since each position holds one slot.
            if (target < 0 || target >= slotCount || order[static_cast<size_t>(target)] != -1)
                fail("draw order offset out of range");
            order[static_cast<size_t>(target)] = original++;
        }
        while (original < slotCount)
            unchanged.push_back(original++);
        // Going backwards lets pop_back hand out the unchanged slots from the highest down, which
        // keeps their order. Each slot was either placed above or put in `unchanged`, so there are
        // exactly as many free positions as slots left, and back() is never called on an empty
        // list.
        for (auto position = order.rbegin(); position != order.rend(); ++position)
            if (*position == -1) {
                *position = unchanged.back();
                unchanged.pop_back();
            }
        return order;
    }

    // Each key refers to an event declared in the file's "events" section, which read() handles
    // before the animations. An undeclared name fails.
    std::unique_ptr<Timeline> readEvents(const Value& keys)
    {
        auto timeline = std::make_unique<EventTimeline>(keys.Size());
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
            const Value& key = asObject(keys[i], "an event key");
            const std::string name = requiredString(key, "name");
            const EventData* eventData = data.findEvent(name);
            if (!eventData)
                fail(fmt::format("event {} not found", quoted(name)));
            auto event = std::make_unique<Event>(number(key, "time", 0), *eventData);
            // The integer, float and string fall back to the declared event's values, so a key
            // needs to list only what differs.
            event->intValue = integer(key, "int", eventData->intValue);
            event->floatValue = number(key, "float", eventData->floatValue);
            event->stringValue = string(key, "string", eventData->stringValue);
            if (!eventData->audioPath.empty()) {
                event->volume = number(key, "volume", 1);
                event->balance = number(key, "balance", 0);
            }
            timeline->setFrame(i, std::move(event));
        }
        return timeline;
    }

    SkeletonData& data;
    // Not deleted here. readSkeletonData checks it for null before making a Reader, so it is used
    // without further checks.
    AttachmentLoader* loader;
    float scale;
    std::vector<LinkedMesh> linkedMeshes;
    std::unordered_set<const MeshAttachment*> pendingLinks;
    // Runs on over all animations of the file, so many small animations cannot get past the limit
    // together.
    size_t drawOrderEntries = 0;
};

}

// Returns a new object that the caller has to delete, or null with the reason in `error`. The
// error is cleared first, so after a success it is empty even if an earlier read failed.
SkeletonData* SkeletonJson::readSkeletonData(std::string_view json)
{
    error.clear();
    if (!attachmentLoader) {
        error = "no attachment loader";
        return nullptr;
    }
    // Has to come before parsing, since a document that is too deep would already be a problem
    // when it is destroyed.
    if (!nestingWithinLimit(json)) {
        error = "the file nests too deeply";
        return nullptr;
    }
    rapidjson::Document document;
    // The iterative flag makes rapidjson parse with its own stack instead of recursion. Passing
    // the size means the text needs no terminating zero.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError()) {
        error = fmt::format("{} at offset {}", rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        Reader(*data, attachmentLoader, scale).read(document);
    } catch (const ReadError& failure) {
        // Returning here destroys `data` along with all that was read into it, so no half-built
        // skeleton gets out.
        error = failure.message;
        return nullptr;
    }
    return data.release();
}

// Fails in the same way as readSkeletonData, with null and a message in `error`; a file that
// cannot be read gets its own message naming the path.
SkeletonData* SkeletonJson::readSkeletonDataFile(const std::string& path)
{
    auto& extension = SpineExtension::getInstance();
    int length = 0;
    char* bytes = extension.readFile(path, &length);
    if (!bytes) {
        error = fmt::format("cannot read skeleton file '{}'", path);
        return nullptr;
    }
    SkeletonData* data = readSkeletonData(std::string_view(bytes, static_cast<size_t>(length)));
    // Freed through the extension that supplied the buffer, on success and on failure alike.
    // Nothing points into it by now: the parsed document is gone and SkeletonData keeps its own
    // strings.
    extension.free(bytes);
    return data;
}

}
