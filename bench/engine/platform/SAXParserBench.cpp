/*
 * Compares three readers on one generated property list, which is built once and shared. The two
 * in-place benchmarks copy it into a scratch buffer for each iteration, while the property-list
 * read takes the shared text directly and fills a value map. All three report their rate over the
 * size of the XML.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "platform/DictMaker.h"
#include "platform/SAXParser.h"
#include "platform/xsxml/sax_parser.h"

// Reading a sprite-sheet property list of about 1 MiB with 2,000 frames: our in-place parser alone,
// the whole property-list read, and pugixml's in-place parse of the same bytes for scale.

namespace {

std::string makeSpriteSheet()
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>frames</key>\n\t<dict>\n";
    for (int i = 0; i < 2000; ++i) {
        // A doubled brace prints as one brace in fmt. Frame 3 gets the key hero_walk_0003, offset
        // {0,1}, size {103,93}, rectangle {{393,213},{103,93}}, rotated true, anchor 0.28 and
        // index 3.
        xml += fmt::format(
            "\t\t<key>character/hero_walk_{:04}.png</key>\n\t\t<dict>\n"
            "\t\t\t<key>aliases</key>\n\t\t\t<array/>\n"
            "\t\t\t<key>spriteOffset</key>\n\t\t\t<string>{{{},{}}}</string>\n"
            "\t\t\t<key>spriteSize</key>\n\t\t\t<string>{{{},{}}}</string>\n"
            "\t\t\t<key>spriteSourceSize</key>\n\t\t\t<string>{{128,128}}</string>\n"
            "\t\t\t<key>textureRect</key>\n\t\t\t<string>{{{{{},{}}},{{{},{}}}}}</string>\n"
            "\t\t\t<key>textureRotated</key>\n\t\t\t<{}/>\n"
            "\t\t\t<key>anchor</key>\n\t\t\t<real>0.{}</real>\n"
            "\t\t\t<key>index</key>\n\t\t\t<integer>{}</integer>\n"
            "\t\t\t<key>note</key>\n\t\t\t<string>walk cycle &amp; idle, frame {} of 2000</string>\n"
            "\t\t</dict>\n",
            i, i % 7 - 3, i % 5 - 2, 100 + i % 28, 90 + i % 38, (i * 131) % 4096, (i * 71) % 4096, 100 + i % 28,
            90 + i % 38, i % 3 == 0 ? "true" : "false", 25 + i % 50, i, i);
    }
    // Appended without fmt, so the braces here are single.
    xml += "\t</dict>\n\t<key>metadata</key>\n\t<dict>\n\t\t<key>format</key>\n\t\t<integer>3</integer>\n"
           "\t\t<key>size</key>\n\t\t<string>{4096,4096}</string>\n\t</dict>\n</dict>\n</plist>\n";
    return xml;
}

const std::string& spriteSheet()
{
    // Built at the first call, which each benchmark makes before its timed loop.
    static const std::string xml = makeSpriteSheet();
    return xml;
}

void BM_SaxCoreInPlace(benchmark::State& state)
{
    const std::string& xml = spriteSheet();
    std::vector<char> buffer(xml.size());
    size_t events = 0;
    xsxml::sax_handler handler;
    // The handlers do no more than count, so the time is nearly all the parser's own, and the
    // count gives the calls a visible result.
    handler.start_element = [&](char*, size_t) { ++events; };
    handler.attribute = [&](char*, size_t, char*, size_t) { ++events; };
    handler.end_attributes = [&] { ++events; };
    handler.end_element = [&](char*, size_t) { ++events; };
    handler.text = [&](char*, size_t) { ++events; };
    for (auto _ : state) {
        // An in-place parse may write into its buffer, so each iteration needs fresh bytes. The
        // copy is inside the timing, here and in the pugixml benchmark alike, which keeps the two
        // comparable.
        std::memcpy(buffer.data(), xml.data(), xml.size());
        xsxml::sax_parser parser(handler, xsxml::text_mode::verbatim);
        parser.parse(buffer.data(), int32_t(buffer.size()));
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_SaxCoreInPlace);

void BM_PlistReadIntoValueMap(benchmark::State& state)
{
    const std::string& xml = spriteSheet();
    for (auto _ : state) {
        // Maker and parser are new in each iteration, so building and freeing the result map are
        // both part of the time.
        ax::DictMaker maker;
        maker.resultKind = ax::DictMaker::ResultKind::DICTIONARY;
        ax::SAXParser parser;
        parser.setDelegator(&maker);
        benchmark::DoNotOptimize(parser.parse(xml.data(), xml.size(), ax::SAXParser::TextMode::VERBATIM));
        benchmark::DoNotOptimize(maker.resultMap.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_PlistReadIntoValueMap);

void BM_PugixmlInPlace(benchmark::State& state)
{
    const std::string& xml = spriteSheet();
    std::vector<char> buffer(xml.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), xml.data(), xml.size());
        // The document keeps pointers into the buffer. Declared inside the loop, it is gone before
        // the next copy overwrites those bytes.
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_PugixmlInPlace);

}
