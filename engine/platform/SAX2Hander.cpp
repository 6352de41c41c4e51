/*
 * Turns the parser's separate events for a name, its attributes and their end into one
 * startElement call on the delegator. The attribute pointers gather in a vector between those
 * events, while end tags and text go straight on.
 */
#include "platform/SAX2Hander.h"

#include "platform/SAXParser.h"

namespace ax {

SAX2Hander::SAX2Hander(SAXParser* parser, SAXDelegator* delegator) : parser(parser), delegator(delegator)
{
    attributes.reserve(kReservedAttributes);
    // The lambdas capture this, so the object has to stay at one address while the parser may call
    // them.
    handler.start_element = [this](char* name, size_t length) { startElement(name, length); };
    handler.attribute = [this](char* name, size_t, char* value, size_t) { attribute(name, value); };
    handler.end_attributes = [this] { endAttributes(); };
    handler.end_element = [this](char* name, size_t) { endElement(name); };
    handler.text = [this](char* text, size_t length) { this->text(text, length); };
}

void SAX2Hander::startElement(const char* name, size_t length)
{
    elementName = name;
    elementNameLength = length;
}

void SAX2Hander::attribute(const char* name, const char* value)
{
    attributes.push_back(name);
    attributes.push_back(value);
}

void SAX2Hander::endAttributes()
{
    if (attributes.empty()) {
        // An element without attributes still gets a real list whose first entry is null, so a
        // delegator can loop without a null test.
        const char* none[] = {nullptr};
        delegator->startElement(parser, elementName, none);
        return;
    }
    attributes.push_back(nullptr);
    delegator->startElement(parser, elementName, attributes.data());
    // Clearing keeps the capacity, so the next element reuses the storage.
    attributes.clear();
}

void SAX2Hander::endElement(const char* name)
{
    delegator->endElement(parser, name);
}

void SAX2Hander::text(const char* text, size_t length)
{
    delegator->textHandler(parser, text, length);
}

}
