/*
 * Feeds literal documents and small files to ax::SAXParser and checks the recorded events, the
 * return value and the logged error. parseDocument is the common path: it connects a log capture,
 * a recording delegator and a new parser, and packs the results into a ParseOutcome, from which
 * errorOf cuts the bare message. Two tables list accepted and rejected documents. The tests after
 * them cover what a table row cannot show, and those that need the parser object itself, such as
 * reuse after a failure or parsing a file, set it up by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SaxTestSupport.h"
#include "support/TempDirectory.h"
#include "platform/SAXParser.h"
#include "support/LogCapture.h"

namespace {

using Mode = ax::SAXParser::TextMode;
using Events = std::vector<std::string>;

// Holds copies of the events and log lines, since the delegator and the capture end with
// parseDocument.
struct ParseOutcome {
    bool ok = false;
    Events events;
    std::vector<std::string> log;
};

ParseOutcome parseDocument(const std::string& document, Mode mode = Mode::VERBATIM)
{
    // The capture has to stand before the parse starts, so that an error line written during it is
    // caught.
    ax::test::LogCapture log;
    saxtest::RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    ParseOutcome outcome;
    outcome.ok = parser.parse(document.data(), document.size(), mode);
    // Checked for accepted and rejected documents alike: each reported text needs a zero byte
    // right behind it. Without a text event the flag keeps its initial true.
    EXPECT_TRUE(delegator.terminated) << document;
    outcome.events = delegator.events;
    outcome.log = log.texts();
    return outcome;
}

// Returns the message without prefix and excerpt, or an empty string unless the parse failed with
// exactly one log line. A failure that logs nothing, or logs twice, thus does not match an
// expected message.
std::string errorOf(const ParseOutcome& outcome)
{
    if (outcome.ok || outcome.log.size() != 1)
        return "";
    const std::string& line = outcome.log[0];
    const std::string marker = "SAXParser: Error parsing xml: ";
    const size_t start = line.find(marker);
    // Searches from the end, so "expected < at xy" is cut to "expected <". An excerpt that itself
    // contained " at " would move the cut, so new error cases should keep that out of the text
    // behind the error.
    const size_t end = line.rfind(" at ");
    // A line of another shape is returned whole, so the failed comparison shows it.
    if (start == std::string::npos || end == std::string::npos)
        return line;
    return line.substr(start + marker.size(), end - start - marker.size());
}

// The document is a std::string because one case carries a zero byte inside the data and needs an
// explicit length. The name only labels failures.
struct Case {
    const char* name;
    std::string document;
    Mode mode;
    Events events;
};

// The modes differ in how they treat raw whitespace around text. For "  x  ", VERBATIM keeps it
// all, CONDENSED skips the front and shrinks the run behind to one space, giving "x ", and TRIMMED
// gives "x". A text of raw whitespace alone raises no event in any mode. Whitespace written as a
// reference differs: "&#32;x" keeps its space even when trimmed, while "x&#32;" loses it, so
// leading whitespace is skipped on the raw bytes and trailing whitespace is cut after decoding.
TEST(SAXParser, WellFormedDocumentsReportTheirEvents)
{
    // The numeric references sit on the edges of the UTF-8 lengths: 7F is the last one-byte code,
    // 7FF the last of two bytes, 800 the first of three, and 1114111 is 10FFFF, the last code
    // point, in four. In CONDENSED mode "&nbsp;" becomes one space and "&emsp;" two, hence three
    // spaces before the y; elsewhere both stay as written. An unknown entity such as "&bogus;" and
    // a bare ampersand pass through as text.
    const Case cases[] = {
        {"empty element with its '>' as last byte", "<a/>", Mode::VERBATIM, {"start a", "end a"}},
        {"one arbitrary byte behind the root", "<a></a>x", Mode::VERBATIM, {"start a", "end a"}},
        {"whitespace only", "  \n\t\r ", Mode::VERBATIM, {}},
        {"several top-level nodes", "<a/><b/>\n", Mode::VERBATIM, {"start a", "end a", "start b", "end b"}},
        {"verbatim text keeps its whitespace", "<a>  x  <b/>  y  </a>", Mode::VERBATIM,
            {"start a", "text |  x  |", "start b", "end b", "text |  y  |", "end a"}},
        {"condensed text", "<a>  x  <b/>  y  </a>", Mode::CONDENSED,
            {"start a", "text |x |", "start b", "end b", "text |y |", "end a"}},
        {"trimmed text", "<a>  x  <b/>  y  </a>", Mode::TRIMMED,
            {"start a", "text |x|", "start b", "end b", "text |y|", "end a"}},
        {"whitespace runs raise no text", "<a> <b/> </a>", Mode::VERBATIM, {"start a", "start b", "end b", "end a"}},
        {"whitespace runs raise no text when condensed", "<a> <b/> </a>", Mode::CONDENSED,
            {"start a", "start b", "end b", "end a"}},
        {"whitespace runs raise no text when trimmed", "<a> <b/> </a>", Mode::TRIMMED,
            {"start a", "start b", "end b", "end a"}},
        {"condensing inner runs", "<t> a \n\t b </t>", Mode::CONDENSED, {"start t", "text |a b |", "end t"}},
        {"entities and character references", "<t>&lt;&#65;&#x42;&amp;&bogus;</t>", Mode::VERBATIM,
            {"start t", "text |<AB&&bogus;|", "end t"}},
        {"quote entities and a bare ampersand", "<t>&quot;&apos;&gt; & &amp</t>", Mode::VERBATIM,
            {"start t", "text |\"'> & &amp|", "end t"}},
        {"references of every UTF-8 length", "<t>&#x7F;&#xE9;&#x7FF;&#x800;&#xFFFD;&#x1F600;&#1114111;</t>",
            Mode::VERBATIM,
            {"start t", "text |\x7F\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF|",
                "end t"}},
        {"spaces from references are not skipped", "<t>&#32;x</t>", Mode::TRIMMED, {"start t", "text | x|", "end t"}},
        {"trimming removes spaces from references", "<t>x&#32;</t>", Mode::TRIMMED, {"start t", "text |x|", "end t"}},
        {"condensing leaves spaces from references", "<t>x&#32;&#32;</t>", Mode::CONDENSED,
            {"start t", "text |x  |", "end t"}},
        {"nbsp and emsp when condensed", "<t a='&nbsp;x'>&nbsp;&emsp;y</t>", Mode::CONDENSED,
            {"start t a= x", "text |   y|", "end t"}},
        {"nbsp and emsp only when condensed", "<t a='&nbsp;x'>&nbsp;&emsp;y</t>", Mode::VERBATIM,
            {"start t a=&nbsp;x", "text |&nbsp;&emsp;y|", "end t"}},
        {"condensed attribute values keep whitespace", "<t a='  x  y '/>", Mode::CONDENSED, {"start t a=  x  y ", "end t"}},
        {"attributes in document order", "<a x='1' y=\"2\"/>", Mode::VERBATIM, {"start a x=1 y=2", "end a"}},
        {"attributes with spaces around '='", "<a x = '1'\ty\n=\"2\" >t</a>", Mode::VERBATIM,
            {"start a x=1 y=2", "text |t|", "end a"}},
        {"attributes directly behind each other", "<a x='1'y='2'/>", Mode::VERBATIM, {"start a x=1 y=2", "end a"}},
        {"references in attribute values", "<a x='&amp;&lt;&#x41;&quot;' y=\"'\"/>", Mode::VERBATIM,
            {"start a x=&<A\" y='", "end a"}},
        {"empty attribute value", "<a x=''/>", Mode::VERBATIM, {"start a x=", "end a"}},
        {"CDATA is skipped", "<t><![CDATA[x<y>]]></t>", Mode::VERBATIM, {"start t", "end t"}},
        {"comments are skipped", "<a><!-- <b> -- --></a>", Mode::VERBATIM, {"start a", "end a"}},
        {"text split by a comment", "<t>a<!--c-->b</t>", Mode::VERBATIM, {"start t", "text |a|", "text |b|", "end t"}},
        {"closing names are not compared", "<a></b>", Mode::VERBATIM, {"start a", "end a"}},
        {"BOM and upper-case declaration", "\xEF\xBB\xBF<?XML version='1.0'?><a/>", Mode::VERBATIM,
            {"start a", "end a"}},
        {"processing instruction", "<?pi x > y?><a/>\n", Mode::VERBATIM, {"start a", "end a"}},
        {"doctype with an internal subset", "<!DOCTYPE r [<!ENTITY x '>'> [ ] ]><r/>", Mode::VERBATIM,
            {"start r", "end r"}},
        {"other declarations", "<!ELEMENT r ANY><r/>", Mode::VERBATIM, {"start r", "end r"}},
        {"document ending in a comment", "<a/><!--c-->", Mode::VERBATIM, {"start a", "end a"}},
        {"document ending in a processing instruction", "<a/><?pi?>", Mode::VERBATIM, {"start a", "end a"}},
        {"closing tag whose '>' is the last byte", "<a>x</a>", Mode::VERBATIM, {"start a", "text |x|", "end a"}},
        {"start tag whose '>' is the last byte", "<a>", Mode::VERBATIM, {"start a", "end a"}},
        {"UTF-8 names and text pass through", "<\xC3\xA9 \xC3\xA0='\xE2\x82\xAC'>\xF0\x9F\x98\x80</\xC3\xA9>",
            Mode::VERBATIM, {"start \xC3\xA9 \xC3\xA0=\xE2\x82\xAC", "text |\xF0\x9F\x98\x80|", "end \xC3\xA9"}},
        {"a zero byte ends the data", std::string("<a/>\0<<<\n", 9), Mode::VERBATIM, {"start a", "end a"}},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseDocument(c.document, c.mode);
        EXPECT_TRUE(outcome.ok) << c.name << ": " << (outcome.log.empty() ? "" : outcome.log[0]);
        EXPECT_EQ(outcome.events, c.events) << c.name;
        // Accepted documents must also be silent, so a warning added to the parser would fail
        // here.
        EXPECT_TRUE(outcome.log.empty()) << c.name;
    }
}

// These cases carry no mode because parseDocument then takes its default, VERBATIM.
struct ErrorCase {
    std::string document;
    const char* error;
};

// Each message belongs to the first thing the parser misses. In "&#65</t>" the digits stop at '<',
// and in "&#X41;" at the upper-case X, which does not introduce hexadecimal, so both lack their
// ';'. A number that is read but cannot be a character has its own message: zero, surrogates from
// D800 to DFFF, values above 10FFFF, or no digits at all.
TEST(SAXParser, MalformedDocumentsFailWithTheirMessage)
{
    // "&#x100000041;" is 41 hexadecimal plus 2 to the power of 32. Arithmetic that wrapped at 32
    // bits would turn it into a valid 'A', so the case proves that overflow is noticed.
    const ErrorCase cases[] = {
        {"<a></a><", "unrecognized tag"},
        {"<a></a>xy", "expected <"},
        {"x<a/>", "expected <"},
        {"< a/>", "expected element name"},
        {"<a b>", "expected ="},
        {"<a b c='1'/>", "expected ="},
        {"<a b=1/>", "expected ' or \""},
        {"<a b='1></a>", "expected ' or \""},
        {"<a/x>", "expected >"},
        {"<a?>\n", "expected >"},
        {"<a></a x>", "expected >"},
        {"<a/", "expected >"},
        {"<ab", "expected >"},
        {"<a>text", "unexpected end of data"},
        {"<a><b></b>\n", "unexpected end of data"},
        {"<!-- x", "unexpected end of data"},
        {"<!--", "unexpected end of data"},
        {"<![CDATA[x", "unexpected end of data"},
        {"<?xml version='1.0'", "unexpected end of data"},
        {"<!DOCTYPE r [ > ", "unexpected end of data"},
        {"<!ELEMENT", "unexpected end of data"},
        {"<t>&#65</t>", "expected ;"},
        {"<t>&#6a;</t>", "expected ;"},
        {"<t>&#X41;</t>", "expected ;"},
        {"<t a='&#65'/>", "expected ;"},
        {"<t>&#x110000;</t>", "invalid numeric character entity"},
        {"<t>&#;</t>", "invalid numeric character entity"},
        {"<t>&#x;</t>", "invalid numeric character entity"},
        {"<t>&#0;</t>", "invalid numeric character entity"},
        {"<t>&#xD800;</t>", "invalid numeric character entity"},
        {"<t>&#xDFFF;</t>", "invalid numeric character entity"},
        {"<t>&#x100000041;</t>", "invalid numeric character entity"},
        {"<t>&#99999999999999999999999999;</t>", "invalid numeric character entity"},
    };
    for (const ErrorCase& c : cases) {
        const ParseOutcome outcome = parseDocument(c.document);
        EXPECT_FALSE(outcome.ok) << c.document;
        EXPECT_EQ(errorOf(outcome), c.error) << c.document;
    }
}

// Events are sent while parsing, not held back until the document proves good. The element c is
// announced before its content is read, so its start arrives, but the invalid reference prevents
// both a text and an end. A delegator must cope with elements left open.
TEST(SAXParser, EventsBeforeAnErrorHaveReachedTheDelegator)
{
    const ParseOutcome outcome = parseDocument("<a><b x='1'/>text<c>&#0;</c></a>");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.events, (Events{"start a", "start b x=1", "end b", "text |text|", "start c"}));
}

// The first byte is already wrong, so the excerpt starts there. Of the 100 bytes 40 are shown,
// followed directly by the line's end, and a run of 41 must not occur.
TEST(SAXParser, ErrorLineShowsAShortEscapedExcerptFromTheErrorPosition)
{
    const ParseOutcome longTail = parseDocument(std::string(100, 'x'));
    ASSERT_EQ(longTail.log.size(), 1u);
    EXPECT_NE(longTail.log[0].find("SAXParser: Error parsing xml: expected < at " + std::string(40, 'x') + "\n"),
        std::string::npos);
    EXPECT_EQ(longTail.log[0].find(std::string(41, 'x')), std::string::npos);

    // Control bytes from the document must not reach the log raw, where a terminal could act on
    // them. The printable rest of the sequence stays readable.
    const ParseOutcome control = parseDocument("<a b=\x01\x1b[31m/>");
    ASSERT_EQ(control.log.size(), 1u);
    EXPECT_EQ(control.log[0].find('\x01'), std::string::npos);
    EXPECT_EQ(control.log[0].find('\x1b'), std::string::npos);
    EXPECT_NE(control.log[0].find("[31m/"), std::string::npos);
}

// The cap is exact: 512 open elements pass and 513 fail with an error of their own. Each element
// gives a start and an end, so 512 levels make 1024 events.
TEST(SAXParser, NestingIsCappedWithItsOwnError)
{
    const auto nested = [](int depth) {
        std::string document;
        for (int i = 0; i < depth; ++i)
            document += "<a>";
        for (int i = 0; i < depth; ++i)
            document += "</a>";
        return document + "\n";
    };
    const ParseOutcome deepest = parseDocument(nested(512));
    EXPECT_TRUE(deepest.ok);
    EXPECT_EQ(deepest.events.size(), 1024u);

    const ParseOutcome tooDeep = parseDocument(nested(513));
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_EQ(errorOf(tooDeep), "element nesting too deep");

    // About a million '<' bytes must end in an ordinary failure. The message is left open, since
    // this input breaks the rule on element names as well.
    const ParseOutcome hostile = parseDocument(std::string(1 << 20, '<') + "\n");
    EXPECT_FALSE(hostile.ok);
}

// A null pointer with a length and a pointer with length zero both return false. Unlike malformed
// text, they produce no log line and no event.
TEST(SAXParser, ParseWithoutBytesFailsWithoutLogging)
{
    ax::test::LogCapture log;
    saxtest::RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    EXPECT_FALSE(parser.parse(nullptr, 10, Mode::VERBATIM));
    EXPECT_FALSE(parser.parse("<a/>", 0, Mode::VERBATIM));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(delegator.events.empty());
}

// Decoding shortens the text, as "&amp;" becomes one byte, so a parser working directly in the
// caller's memory would show up as a difference here.
TEST(SAXParser, ParseOfBytesLeavesTheCallersBytesUntouched)
{
    const std::string document = "<a x='&amp;'>t&lt;</a>";
    const std::string original = document;
    EXPECT_TRUE(parseDocument(document).ok);
    EXPECT_EQ(document, original);
}

TEST(SAXParser, ParserCanBeReusedAfterAFailure)
{
    ax::test::LogCapture log;
    saxtest::RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    // Length 2 passes just "<a", so the closing '>' is outside the data and the parse fails.
    EXPECT_FALSE(parser.parse("<a>", 2, Mode::VERBATIM));
    // Whatever the failed parse reported is dropped, so the comparison below sees the second parse
    // alone.
    delegator.events.clear();
    EXPECT_TRUE(parser.parse("<b/>", 4, Mode::VERBATIM));
    EXPECT_EQ(delegator.events, (Events{"start b", "end b"}));
}

// The same rules apply to a document read from disk, including the byte order mark at its start
// and a last tag that ends with the file.
TEST(SAXParser, ParsesAWholeFileInPlace)
{
    ax::test::TempDirectory folder;
    folder.writeFile("doc.xml", "\xEF\xBB\xBF<?xml version='1.0'?>\n<a x='1'>t&amp;</a>");
    folder.writeFile("empty.xml", "");
    folder.writeFile("bad.xml", "<a>text");

    ax::test::LogCapture log;
    saxtest::RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    EXPECT_TRUE(parser.parse(folder / "doc.xml", Mode::VERBATIM));
    EXPECT_EQ(delegator.events, (Events{"start a x=1", "text |t&|", "end a"}));
    EXPECT_TRUE(log.empty());

    EXPECT_FALSE(parser.parse(folder / "empty.xml", Mode::VERBATIM));
    EXPECT_FALSE(parser.parse(folder / "missing.xml", Mode::VERBATIM));
    // Counted only now because the empty and the missing file may log lines of their own. The
    // malformed file must then add exactly one.
    const size_t linesBefore = log.lines().size();
    EXPECT_FALSE(parser.parse(folder / "bad.xml", Mode::VERBATIM));
    ASSERT_EQ(log.lines().size(), linesBefore + 1);
    EXPECT_NE(log.texts().back().find("SAXParser: Error parsing xml: unexpected end of data"), std::string::npos);
}

}
