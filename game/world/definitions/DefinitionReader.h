#pragma once

// Reads one definition map of the server's game section. The section is outside input: every value is
// checked for its kind, and a value of the wrong kind gives the caller's default and one warning that
// names the definition and the key. A missing key or a nil value gives the default silently. Paths are
// dotted and keys match with '_' read as ' ' or '-' (the value-map helpers' rule).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace kelvor {

class DefinitionReader {
public:
    // Lists built from a count in the section (frame lists, decay frames, change items) stop here.
    static constexpr size_t kMaxFrames = 1024;
    static constexpr size_t kMaxChangeItems = 32;

    // The context names the definition in warnings, e.g. "item earth".
    DefinitionReader(const ax::ValueMap& map, std::string context);

    const ax::ValueMap& map() const { return definition; }
    const std::string& context() const { return name; }

    // Null for a missing key or a nil value.
    const ax::Value* find(std::string_view path) const;
    bool has(std::string_view path) const { return find(path) != nullptr; }

    // Scalars convert as ax::Value converts them; containers are the wrong kind.
    std::string getString(std::string_view path, const std::string& defaultValue) const;
    bool getBool(std::string_view path, bool defaultValue) const;
    int64_t getInt64(std::string_view path, int64_t defaultValue) const;
    uint64_t getUInt64(std::string_view path, uint64_t defaultValue) const;
    int32_t getInt(std::string_view path, int32_t defaultValue) const;
    uint32_t getUnsigned(std::string_view path, uint32_t defaultValue) const;
    // Not-a-number and infinite values are out of range and give the default too.
    float getFloat(std::string_view path, float defaultValue) const;
    double getDouble(std::string_view path, double defaultValue) const;
    const ax::ValueVector& getList(std::string_view path) const;
    const ax::ValueMap& getMap(std::string_view path) const;
    // A single value gives one entry, a list one entry per single-value element; nil gives none.
    std::vector<std::string> getStringList(std::string_view path) const;

    // An unsigned integer truncated to its low bits; a value beyond them is kept truncated with a warning.
    uint16_t getCode16(std::string_view path, uint16_t defaultValue) const;
    uint8_t getCode8(std::string_view path, uint8_t defaultValue) const;

    // The same checks for elements of lists and other loose values; `what` names the value in warnings.
    static bool isScalar(const ax::Value& value);
    static bool isNumber(const ax::Value& value);
    void warn(std::string_view what, std::string_view problem) const;

    static const ax::ValueVector emptyList;
    static const ax::ValueMap emptyMap;

private:
    const ax::Value* findScalar(std::string_view path) const;
    const ax::Value* findNumber(std::string_view path) const;

    const ax::ValueMap& definition;
    std::string name;
};

}
