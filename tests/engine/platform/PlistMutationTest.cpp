/*
 * Feeds thousands of randomly damaged property lists to the reader and the bare parser. Each round
 * takes the intact seed document, applies a few mutations and reads the result as a dictionary and
 * as an array, checking that a failure leaves exactly one log line. The same bytes then go to a
 * parser with a recording delegator, which must be told of the end whatever the damage. The random
 * seed is fixed, so a failing round can be repeated with the same standard library.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SaxTestSupport.h"
#include "platform/DictMaker.h"
#include "platform/SAXParser.h"
#include "support/LogCapture.h"

// Damaged property lists must end in a result or a logged failure, never in a crash; run under
// AddressSanitizer this also catches reads and writes outside the buffer.

namespace {

// A valid document that packs in many constructs, so that damage reaches many parser paths. The
// integer 18446744073709551615 is the largest unsigned 64-bit value and does not fit a signed one.
const std::string kSeed =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "  <key>frames</key>\n"
    "  <dict>\n"
    "    <key>hero_0.png</key>\n"
    "    <dict>\n"
    "      <key>frame</key><string>{{2,2},{64,64}}</string>\n"
    "      <key>rotated</key><false/>\n"
    "      <key>offset</key><string>{0,-1}</string>\n"
    "      <key>scale</key><real>0.5</real>\n"
    "    </dict>\n"
    "  </dict>\n"
    "  <!-- a comment -->\n"
    "  <key>metadata</key>\n"
    "  <dict>\n"
    "    <key>format</key><integer>2</integer>\n"
    "    <key>big</key><integer>18446744073709551615</integer>\n"
    "    <key>name</key><string>a &amp; b &lt;c&gt; &#x20AC;&#65;</string>\n"
    "    <key>list</key><array><true/><integer>-3</integer><array><string>x</string></array><dict/></array>\n"
    "    <key>cdata</key><string><![CDATA[raw]]></string>\n"
    "  </dict>\n"
    "</dict>\n"
    "</plist>\n";

class Mutator {
public:
    explicit Mutator(uint32_t seed) : random(seed) {}

    std::string mutate(std::string document)
    {
        // One to four mutations, as upTo includes its upper bound.
        for (int i = 1 + upTo(3); i > 0; --i)
            mutateOnce(document);
        return document;
    }

private:
    // The bound is inclusive, so callers picking an index pass size - 1.
    size_t upTo(size_t n) { return std::uniform_int_distribution<size_t>(0, n)(random); }

    void mutateOnce(std::string& document)
    {
        static const char* tokens[] = {"<", ">", "/", "&", "&#", "&#x", ";", "'", "\"", "=", "<!--", "-->", "<![CDATA[",
            "]]>", "<?", "?>", "<!DOCTYPE x [", "]", "<dict>", "</dict>", "<array>", "<key>", "<string>", "&#x110000;",
            "&#0;", "&amp"};
        // An earlier truncation may have left nothing. size() - 1 would then wrap around to a huge
        // index, so the text restarts from a single character.
        if (document.empty()) {
            document = "<";
            return;
        }
        const size_t at = upTo(document.size() - 1);
        switch (upTo(5)) {
        case 0:
            document[at] = char(upTo(255));
            break;
        case 1:
            document.insert(at, std::string(tokens[upTo(std::size(tokens) - 1)]));
            break;
        case 2:
            // erase stops at the end of the text, so a count of up to 16 needs no check near the
            // end.
            document.erase(at, upTo(16));
            break;
        case 3:
            // substr makes a copy first, so the text can be inserted into itself.
            document.insert(at, document.substr(upTo(document.size() - 1), upTo(64)));
            break;
        case 4:
            // Position 0 empties the document; if no mutation follows, the reader gets empty
            // input.
            document.resize(at);
            break;
        default:
            document.insert(at, 1, '\0');
        }
    }

    std::mt19937 random;
};

TEST(PlistMutation, DamagedDocumentsNeverCrashTheReader)
{
    ax::test::LogCapture log;
    Mutator mutator(1221);
    int failures = 0;
    constexpr int kDocuments = 10000;
    for (int i = 0; i < kDocuments; ++i) {
        const std::string document = mutator.mutate(kSeed);
        for (const auto kind : {ax::DictMaker::ResultKind::DICTIONARY, ax::DictMaker::ResultKind::ARRAY}) {
            // Taken anew for each read, so the check below counts only that read's lines.
            const size_t linesBefore = log.lines().size();
            bool ok = false;
            saxtest::readPlist(document, kind, &ok);
            // An empty document fails without a line; every other failure logs one.
            ASSERT_EQ(log.lines().size(), linesBefore + (ok || document.empty() ? 0 : 1));
            failures += ok ? 0 : 1;
        }
        saxtest::RecordingDelegator recorder;
        ax::SAXParser parser;
        parser.setDelegator(&recorder);
        // i % 3 cycles through the text modes 0, 1 and 2 from one document to the next.
        parser.parse(document.data(), document.size(), ax::SAXParser::TextMode(i % 3));
        EXPECT_TRUE(recorder.terminated);
        log.clear();
    }
    // Both outcomes must have been reached for the run to mean anything.
    EXPECT_GT(failures, kDocuments / 10);
    // Each document is read twice, so 20000 reads are counted, and failures must lie between 1000
    // and 19000, exclusive.
    EXPECT_LT(failures, 2 * kDocuments - kDocuments / 10);
}

}
