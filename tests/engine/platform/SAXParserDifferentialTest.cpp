/*
 * Generates random XML documents from a fixed seed, parses each with pugixml and with
 * ax::SAXParser, and compares the results as flat lists of event strings. The generator writes the
 * text, collect flattens the pugixml tree, and the recording delegator notes the events of our
 * parser. Both sides must spell events in the same format, or documents that match would compare
 * as different. Each test pairs a text mode with the pugixml options that treat text the same way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "SaxTestSupport.h"
#include "platform/SAXParser.h"

// Our parser against pugixml on generated well-formed documents: both must see the same elements,
// attributes and texts.

namespace {

// Every choice draws from the one engine, so the seed fixes the whole sequence of documents.
// Adding or reordering a draw changes everything generated after it.
class DocumentGenerator {
public:
    explicit DocumentGenerator(uint32_t seed) : random(seed) {}

    std::string document()
    {
        std::string out;
        if (chance(2))
            out += "\xEF\xBB\xBF";
        if (chance(2))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (chance(3))
            out += "<!DOCTYPE root [<!ELEMENT root ANY><!ATTLIST root a CDATA '>'>]>\n";
        miscellany(out);
        element(out, 0);
        miscellany(out);
        if (chance(2))
            out += "\n";
        return out;
    }

private:
    bool chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(random) == 0; }
    // The upper bound is included: upTo(2) gives 0, 1 or 2, which is why index draws pass the size
    // minus one.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(random); }

    void miscellany(std::string& out)
    {
        for (int i = upTo(2); i > 0; --i)
            out += chance(2) ? "<!-- note <a> & -->" : "<?pi some > data?>";
        if (chance(2))
            out += " \n\t";
    }

    std::string name()
    {
        static const std::string first = "abcXYZ_:\xC3\xA9";
        static const std::string rest = "abcxyzXYZ0189_-.:";
        std::string out(1, first[size_t(upTo(int(first.size()) - 2))]);
        for (int i = upTo(6); i > 0; --i)
            out += rest[size_t(upTo(int(rest.size()) - 1))];
        return out;
    }

    // Character data: raw bytes, predefined entities, character references and whitespace.
    std::string characters(char quote)
    {
        static const char* pieces[] = {"a", "Z", "0", " ", "  ", "\t", "\n", ">", "]", "'", "\"", "&amp;", "&lt;",
            "&gt;", "&quot;", "&apos;", "&#65;", "&#x42;", "&#xe9;", "&#x20AC;", "&#128512;", "&#32;", "&bogus;",
            "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "x y", "?", "=", "/"};
        std::string out;
        // A piece skipped below still uses up its round, so attribute values tend to come out
        // shorter than element text.
        for (int i = upTo(8); i > 0; --i) {
            const std::string piece = pieces[size_t(upTo(int(std::size(pieces)) - 1))];
            // A piece holding the delimiter would close the value early. Zero stands for element
            // text, where both quote characters may appear; "&quot;" contains no raw quote and so
            // passes in both places.
            if (quote != 0 && piece.find(quote) != std::string::npos)
                continue;
            out += piece;
        }
        return out;
    }

    void element(std::string& out, int depth)
    {
        const std::string tag = name();
        out += "<" + tag;
        std::vector<std::string> used;
        for (int i = upTo(3); i > 0; --i) {
            const std::string attribute = name();
            // A tag may not repeat an attribute name, so a repeated draw is dropped and the
            // element gets one attribute fewer.
            if (std::find(used.begin(), used.end(), attribute) != used.end())
                continue;
            used.push_back(attribute);
            const char quote = chance(2) ? '"' : '\'';
            out += (chance(2) ? " " : "\n ") + attribute + (chance(3) ? " = " : "=") + quote + characters(quote) + quote;
        }
        if (chance(4)) {
            out += chance(2) ? "/>" : " />";
            return;
        }
        out += ">";
        // Elements at depth 5 get no children, which ends the recursion: with the root at depth 0,
        // a document has at most six levels.
        for (int i = depth < 5 ? upTo(4) : 0; i > 0; --i) {
            // Draws 3 and 4 both reach the default, so two in five children are text.
            switch (upTo(4)) {
            case 0:
                element(out, depth + 1);
                break;
            case 1:
                out += "<!-- c -->";
                break;
            case 2:
                out += "<![CDATA[ <not> &amp; parsed ]]>";
                break;
            default:
                out += characters(0);
            }
        }
        out += "</" + tag + (chance(3) ? " >" : ">");
    }

    std::mt19937 random;
};

// Walks depth first, so an element's start, its children and its end come out in document order.
// Nodes that are not character data are taken for elements; pugixml options that keep comments or
// CDATA would therefore add false events.
void collect(const pugi::xml_node& node, std::vector<std::string>& events)
{
    if (node.type() == pugi::node_pcdata) {
        events.push_back("text |" + std::string(node.value()) + "|");
        return;
    }
    std::string start = std::string("start ") + node.name();
    for (const pugi::xml_attribute& attribute : node.attributes())
        start += std::string(" ") + attribute.name() + "=" + attribute.value();
    events.push_back(start);
    for (const pugi::xml_node& child : node.children())
        collect(child, events);
    events.push_back(std::string("end ") + node.name());
}

void expectSameEvents(uint32_t seed, unsigned pugixmlOptions, ax::SAXParser::TextMode mode)
{
    DocumentGenerator generator(seed);
    for (int i = 0; i < 3000; ++i) {
        const std::string document = generator.document();

        pugi::xml_document tree;
        const pugi::xml_parse_result result =
            tree.load_buffer(document.data(), document.size(), pugixmlOptions, pugi::encoding_utf8);
        // A failed assertion leaves this function, so the run stops at the first bad document and
        // prints it.
        ASSERT_TRUE(result) << result.description() << "\n" << document;
        std::vector<std::string> expected;
        for (const pugi::xml_node& node : tree.children())
            collect(node, expected);

        saxtest::RecordingDelegator delegator;
        ax::SAXParser parser;
        parser.setDelegator(&delegator);
        ASSERT_TRUE(parser.parse(document.data(), document.size(), mode)) << document;
        ASSERT_EQ(delegator.events, expected) << document;
    }
}

// Escapes only: no line-ending or attribute whitespace normalisation, which ours does not do.
constexpr unsigned kPugixmlOptions = pugi::parse_minimal | pugi::parse_escapes;

TEST(SAXParserDifferential, GeneratedDocumentsGiveTheEventsPugixmlSees)
{
    expectSameEvents(20261221, kPugixmlOptions, ax::SAXParser::TextMode::VERBATIM);
}

TEST(SAXParserDifferential, TrimmedTextMatchesPugixmlsTrimmedCharacterData)
{
    expectSameEvents(1234, kPugixmlOptions | pugi::parse_trim_pcdata, ax::SAXParser::TextMode::TRIMMED);
}

}
