/*
 * Parses the text with RapidJSON, then walks the document recursively and rebuilds it as engine
 * values. The result is assigned only once a whole value has converted, so a failed parse or too
 * deep a document leaves the caller's value as it was.
 */
#include "support/JsonValues.h"

#include <rapidjson/document.h>

namespace kelvor::test {

namespace {

bool convert(const rapidjson::Value& json, ax::Value& out, int depthLeft)
{
    // With maxDepth 1, "[1]" passes because its element is at 0, while the number in "[[1]]"
    // reaches -1 and fails.
    if (depthLeft < 0)
        return false;
    // The order of the number tests picks the type: 5 satisfies all four integer tests and stops
    // at int, while 3000000000 fails the first and becomes unsigned.
    if (json.IsNull()) {
        out = ax::Value();
    } else if (json.IsBool()) {
        out = ax::Value(json.GetBool());
    } else if (json.IsInt()) {
        out = ax::Value(json.GetInt());
    } else if (json.IsUint()) {
        out = ax::Value(json.GetUint());
    } else if (json.IsInt64()) {
        out = ax::Value(int64_t(json.GetInt64()));
    } else if (json.IsUint64()) {
        out = ax::Value(uint64_t(json.GetUint64()));
    } else if (json.IsNumber()) {
        out = ax::Value(json.GetDouble());
    } else if (json.IsString()) {
        // The explicit length keeps text after an embedded null character.
        out = ax::Value(std::string_view(json.GetString(), json.GetStringLength()));
    } else if (json.IsArray()) {
        ax::ValueVector list;
        list.reserve(json.Size());
        for (const auto& element : json.GetArray()) {
            list.emplace_back();
            if (!convert(element, list.back(), depthLeft - 1))
                return false;
        }
        out = ax::Value(std::move(list));
    } else {
        ax::ValueMap map;
        for (const auto& member : json.GetObject()) {
            ax::Value value;
            if (!convert(member.value, value, depthLeft - 1))
                return false;
            // A repeated key keeps its last value: {"a":1,"a":2} gives 2.
            map[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(value);
        }
        out = ax::Value(std::move(map));
    }
    return true;
}

}

bool parseJsonValue(std::string_view text, ax::Value& out, int maxDepth)
{
    rapidjson::Document document;
    // The iterative parser does not recurse on nested input, so deep text cannot exhaust the stack
    // before convert applies the limit.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
        return false;
    return convert(document, out, maxDepth);
}

}
