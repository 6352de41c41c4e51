/*
 * Turns a value tree into property-list text: toXml loads a fixed header into a pugixml document,
 * appends the tree below its root element by recursion and serialises the result.
 * appendValueElement picks the element for a value and calls the dict and array builders for
 * nested ones, which call it back for their contents. A value that must be refused makes its
 * builder return false; the false travels up through the callers, and toXml drops the half-built
 * document and returns an empty string.
 */
#include "platform/PlistWriter.h"

#include "base/Log.h"
#include "platform/xsxml/sax_parser.h"

#include <pugixml.hpp>

namespace ax {

namespace {

constexpr const char* kPlistHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist />\n";

// pugixml may deliver the output in several pieces, so each write has to append to the text rather
// than replace it.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }

    std::string text;
};

// The property-list reader takes no deeper document, and no NUL in text: such values are refused
// instead of being written in a form that reads back as something else or not at all.
constexpr int kMaxDepth = xsxml::sax_parser::kMaxDepth;

bool appendValueElement(const Value& value, pugi::xml_node parent, int depth);

bool hasPlistForm(const Value& value)
{
    return value.getType() != Value::Type::NONE && value.getType() != Value::Type::INT_KEY_MAP;
}

// Returns an empty node, which tests as false, once the depth passes the limit. The container
// builders stop on it before visiting their contents, so this check also bounds the recursion.
pugi::xml_node appendElement(pugi::xml_node parent, const char* name, int depth)
{
    if (depth > kMaxDepth) {
        logWarn("{}[PlistWriter] Values nest deeper than {} levels; nothing written\n", kMaxDepth);
        return {};
    }
    return parent.append_child(name);
}

bool appendText(pugi::xml_node parent, const char* name, std::string_view text, int depth)
{
    if (text.find('\0') != std::string_view::npos) {
        logWarn("{}[PlistWriter] Text with a NUL byte has no property-list form; nothing written\n");
        return false;
    }
    pugi::xml_node element = appendElement(parent, name, depth);
    // The length is passed along because a string_view need not end in a NUL.
    return element && element.text().set(text.data(), text.size());
}

bool appendDictElement(const ValueMap& dict, pugi::xml_node parent, int depth)
{
    pugi::xml_node element = appendElement(parent, "dict", depth);
    if (!element)
        return false;
    for (const auto& [key, value] : dict) {
        // A key left without its value makes the document invalid to other readers.
        if (!hasPlistForm(value))
            continue;
        // A key and its value are siblings one level below their dict: for the root dict at level
        // 2 both are at level 3.
        if (!appendText(element, "key", key, depth + 1) || !appendValueElement(value, element, depth + 1))
            return false;
    }
    return true;
}

bool appendArrayElement(const ValueVector& array, pugi::xml_node parent, int depth)
{
    pugi::xml_node element = appendElement(parent, "array", depth);
    if (!element)
        return false;
    // Items without a plist form add nothing yet count as success, so later items move up: 1,
    // null, 2 is written as two integers, with the 2 now at index 1.
    for (const Value& item : array) {
        if (!appendValueElement(item, element, depth + 1))
            return false;
    }
    return true;
}

bool appendValueElement(const Value& value, pugi::xml_node parent, int depth)
{
    switch (value.getType()) {
    case Value::Type::INTEGER:
    case Value::Type::UNSIGNED:
    case Value::Type::INT64:
    case Value::Type::UINT64:
        return appendText(parent, "integer", value.asString(), depth);
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return appendText(parent, "real", value.asString(), depth);
    case Value::Type::BOOLEAN:
        // A boolean is carried by the element's name and has no text.
        return bool(appendElement(parent, value.asBool() ? "true" : "false", depth));
    case Value::Type::STRING:
        return appendText(parent, "string", value.asStringView(), depth);
    case Value::Type::VECTOR:
        return appendArrayElement(value.asValueVector(), parent, depth);
    case Value::Type::MAP:
        return appendDictElement(value.asValueMap(), parent, depth);
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
    return true;
}

pugi::xml_node loadHeader(pugi::xml_document& document)
{
    // parse_full keeps the XML declaration and the doctype as nodes; pugixml's default parsing
    // drops them, and the saved text would then lack the doctype.
    document.load_string(kPlistHeader, pugi::parse_full);
    return document.document_element();
}

std::string save(const pugi::xml_document& document)
{
    StringWriter writer;
    document.save(writer, "  ", pugi::format_default, pugi::encoding_auto);
    return std::move(writer.text);
}

}

// The <plist> element is the first level.
std::string PlistWriter::toXml(const ValueMap& dict)
{
    pugi::xml_document document;
    return appendDictElement(dict, loadHeader(document), 2) ? save(document) : std::string();
}

std::string PlistWriter::toXml(const ValueVector& array)
{
    pugi::xml_document document;
    return appendArrayElement(array, loadHeader(document), 2) ? save(document) : std::string();
}

}
