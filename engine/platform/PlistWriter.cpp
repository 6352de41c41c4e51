#include "platform/PlistWriter.h"

#include <pugixml.hpp>

namespace ax {

namespace {

constexpr const char* kPlistHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist />\n";

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }

    std::string text;
};

void appendValueElement(const Value& value, pugi::xml_node parent);

bool hasPlistForm(const Value& value)
{
    return value.getType() != Value::Type::NONE && value.getType() != Value::Type::INT_KEY_MAP;
}

void appendDictElement(const ValueMap& dict, pugi::xml_node parent)
{
    pugi::xml_node element = parent.append_child("dict");
    for (const auto& [key, value] : dict) {
        // A key left without its value makes the document invalid to other readers.
        if (!hasPlistForm(value))
            continue;
        element.append_child("key").text().set(key.c_str());
        appendValueElement(value, element);
    }
}

void appendArrayElement(const ValueVector& array, pugi::xml_node parent)
{
    pugi::xml_node element = parent.append_child("array");
    for (const Value& item : array)
        appendValueElement(item, element);
}

void appendValueElement(const Value& value, pugi::xml_node parent)
{
    switch (value.getType()) {
    case Value::Type::INTEGER:
    case Value::Type::UNSIGNED:
    case Value::Type::INT64:
    case Value::Type::UINT64:
        parent.append_child("integer").text().set(value.asString().c_str());
        break;
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        parent.append_child("real").text().set(value.asString().c_str());
        break;
    case Value::Type::BOOLEAN:
        parent.append_child(value.asBool() ? "true" : "false");
        break;
    case Value::Type::STRING:
        parent.append_child("string").text().set(value.asString().c_str());
        break;
    case Value::Type::VECTOR:
        appendArrayElement(value.asValueVector(), parent);
        break;
    case Value::Type::MAP:
        appendDictElement(value.asValueMap(), parent);
        break;
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
}

pugi::xml_node loadHeader(pugi::xml_document& document)
{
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

std::string PlistWriter::toXml(const ValueMap& dict)
{
    pugi::xml_document document;
    appendDictElement(dict, loadHeader(document));
    return save(document);
}

std::string PlistWriter::toXml(const ValueVector& array)
{
    pugi::xml_document document;
    pugi::xml_node arrayElement = loadHeader(document).append_child("array");
    for (const Value& item : array)
        appendValueElement(item, arrayElement);
    return save(document);
}

}
