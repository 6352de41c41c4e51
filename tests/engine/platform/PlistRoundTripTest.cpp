/*
 * Generates random property lists on one side, reads them on the other and compares the canonical
 * text that each side prints for the same tree. In the first test the embedded script writes the
 * documents and their texts, and DictMaker reads them through SAXParser. In the second,
 * ValueGenerator builds the trees, PlistWriter writes them, and the script reads them before our
 * own reader does. The two processes share nothing but numbered files in a temporary folder, so
 * the numbering must agree on both sides. The random sources have fixed seeds, which makes a
 * failing document come back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "SaxTestSupport.h"
#include "base/Value.h"
#include "platform/DictMaker.h"
#include "platform/PlistWriter.h"
#include "platform/SAXParser.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"

// Round trips against Python's plistlib as an independent reader and writer. Both sides print a
// tree in one canonical text: dictionaries sorted by key bytes, strings and keys as hex, reals as
// their bit patterns, integers with a letter for the narrowest of int32, int64 and uint64.

namespace {

using ax::DictMaker;
using ax::Value;
using ax::ValueMap;
using ax::ValueVector;
using Type = ax::Value::Type;

// The documents hold byte strings and dates, yet canon() leaves those out together with their
// keys, so the first test passes only if our reader drops them the same way. canon() asks for bool
// before int because a Python bool is an int, and True would otherwise print as i1. code_point()
// skips surrogates, 0xFFFE and 0xFFFF, which XML cannot hold, and no carriage return is generated,
// since an XML parser turns it into a line feed. real() draws again on a NaN, the one value that
// differs from itself.
constexpr const char* kScript = R"PY(
import datetime, plistlib, random, struct, sys

def ignored(v):
    return isinstance(v, (bytes, datetime.datetime))

def canon(v):
    if isinstance(v, bool):
        return 'b1' if v else 'b0'
    if isinstance(v, int):
        letter = 'i' if -2**31 <= v < 2**31 else ('l' if -2**63 <= v < 2**63 else 'u')
        return letter + str(v)
    if isinstance(v, float):
        return 'r%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]
    if isinstance(v, str):
        return 's' + v.encode('utf-8').hex()
    if isinstance(v, list):
        return '[' + ','.join(canon(x) for x in v if not ignored(x)) + ']'
    items = sorted(((k.encode('utf-8'), x) for k, x in v.items() if not ignored(x)), key=lambda t: t[0])
    return '{' + ','.join(k.hex() + ':' + canon(x) for k, x in items) + '}'

PIECES = ['a', 'Z', '0', ' ', '  ', '\t', '\n', '&', '<', '>', '"', "'", ']]>', '&amp;', '&#65;', '\u00e9',
          '\u20ac', '\U0001F600', '\u00a0', '\u65e5\u672c', 'key', '=']

def code_point(r):
    while True:
        c = r.randint(0x20, 0x10FFFF) if r.random() < 0.3 else r.randint(0x20, 0x7FF)
        if not (0xD800 <= c <= 0xDFFF or c in (0xFFFE, 0xFFFF)):
            return chr(c)

def text(r):
    s = ''.join(r.choice(PIECES) if r.random() < 0.8 else code_point(r) for _ in range(r.randint(0, 8)))
    # The reader reports no text for a run of whitespace alone.
    return 'x' + s if s and s.strip(' \t\n') == '' else s

INTEGERS = [0, 1, -1, 2**31 - 1, -2**31, 2**31, -2**31 - 1, 2**63 - 1, -2**63, 2**63, 2**64 - 1]
REALS = [0.0, -0.0, 1.5, 0.1, float('inf'), float('-inf'), 1e308, 2.2250738585072014e-308, 1e-300]

def integer(r):
    if r.random() < 0.4:
        return r.choice(INTEGERS)
    return r.choice([r.randint(-2**31, 2**31 - 1), r.randint(-2**63, 2**63 - 1), r.randint(0, 2**64 - 1)])

def real(r):
    if r.random() < 0.4:
        return r.choice(REALS)
    while True:
        v = struct.unpack('<d', struct.pack('<Q', r.getrandbits(64)))[0]
        if v == v:
            return v

def value(r, depth):
    kind = r.randint(0, 9 if depth < 4 else 6)
    if kind == 0: return r.random() < 0.5
    if kind == 1: return integer(r)
    if kind == 2: return real(r)
    if kind in (3, 4): return text(r)
    if kind == 5: return bytes(r.getrandbits(8) for _ in range(r.randint(0, 6)))
    if kind == 6: return datetime.datetime(2020, 1, r.randint(1, 28), 12, 0, 0)
    if kind in (7, 8): return {text(r): value(r, depth + 1) for _ in range(r.randint(0, 5))}
    return [value(r, depth + 1) for _ in range(r.randint(0, 5))]

def generate(seed, root_kind, out_path, canon_path):
    r = random.Random(seed)
    if root_kind == 'dict':
        root = {text(r): value(r, 1) for _ in range(r.randint(0, 12))}
    else:
        root = [value(r, 1) for _ in range(r.randint(0, 12))]
    with open(out_path, 'wb') as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_XML, sort_keys=r.random() < 0.5)
    with open(canon_path, 'w') as f:
        f.write(canon(root))

def dump(in_path, canon_path):
    with open(in_path, 'rb') as f:
        root = plistlib.load(f)
    with open(canon_path, 'w') as f:
        f.write(canon(root))

# One run handles every document of a test: starting the interpreter is the slow part.
count = int(sys.argv[2])
for i in range(count):
    if sys.argv[1] == 'generate':
        generate(i + 1, 'dict' if (i + 1) % 4 else 'array', 'in%d.plist' % i, 'in%d.canon' % i)
    else:
        dump('out%d.plist' % i, 'out%d.canon' % i)
)PY";

// The cast to uint8_t keeps bytes from 0x80 up positive where char is signed; without it 0xC3
// would be formatted as a negative number. The two bytes of "é" give "c3a9", as in the script.
std::string hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes)
        out += fmt::format("{:02x}", uint8_t(c));
    return out;
}

// Names the narrowest type that can hold the number, whatever kind stores it: a UINT64 holding 12
// gives 'i', and 2147483648 gives 'l'.
char integerLetter(const Value& value)
{
    // Numbers past the int64 maximum must be caught first, because asInt64() below has no room for
    // them.
    if (value.getType() == Type::UINT64 && value.asUInt64() > uint64_t(std::numeric_limits<int64_t>::max()))
        return 'u';
    const int64_t v = value.asInt64();
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max() ? 'i' : 'l';
}

// Names the stored kind and ignores the number. UNSIGNED has no letter here, so a reader that
// returned it for 4000000000 instead of INT64 would print '?' and fail the comparison.
char kindLetter(const Value& value)
{
    switch (value.getType()) {
    case Type::INTEGER:
        return 'i';
    case Type::INT64:
        return 'l';
    case Type::UINT64:
        return 'u';
    default:
        return '?';
    }
}

// Takes the real through its decimal text, as a document would carry it, and not through its
// stored bits. A float whose text reads 0.1 becomes the double nearest to 0.1, not the widened
// float 0.10000000149.
double realAsWritten(const Value& value)
{
    const std::string text = value.asString();
    if (text == "inf" || text == "-inf")
        return text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    double parsed = 0;
    // from_chars does not depend on the locale, and text it cannot read leaves parsed at 0.
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

// byKind: the letter names the stored kind (what our reader chose); otherwise the value's range.
std::string canon(const Value& value, bool byKind)
{
    switch (value.getType()) {
    case Type::BOOLEAN:
        return value.asBool() ? "b1" : "b0";
    case Type::INTEGER:
    case Type::UNSIGNED:
    case Type::INT64:
    case Type::UINT64:
        return (byKind ? kindLetter(value) : integerLetter(value)) + value.asString();
    case Type::FLOAT:
    case Type::DOUBLE:
        // The bit pattern tells -0.0 (r8000000000000000) from 0.0 (r0000000000000000), which a
        // comparison of numbers would take as equal.
        return fmt::format("r{:016x}", std::bit_cast<uint64_t>(realAsWritten(value)));
    case Type::STRING:
        return "s" + hex(value.asStringView());
    case Type::VECTOR: {
        std::string out = "[";
        // A size above 1 means that something already follows the opening bracket, so the first
        // item gets no comma.
        for (const Value& item : value.asValueVector())
            out += (out.size() > 1 ? "," : "") + canon(item, byKind);
        return out + "]";
    }
    case Type::MAP: {
        std::vector<std::pair<std::string, const Value*>> entries;
        // The entries point into the map, so they hold only as long as value does.
        for (const auto& [key, item] : value.asValueMap())
            entries.emplace_back(key, &item);
        // std::string compares chars as unsigned bytes, which is also how Python orders bytes
        // objects. The order in which ValueMap hands out its entries therefore has no effect on
        // the text.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out = "{";
        for (const auto& [key, item] : entries)
            out += (out.size() > 1 ? "," : "") + hex(key) + ":" + canon(*item, byKind);
        return out + "}";
    }
    // The script has no '?' in its output, so a kind that ends up here makes the comparison fail.
    default:
        return "?";
    }
}

// Builds random trees from one engine. Each draw moves the engine on, so adding or reordering a
// draw changes the whole tree that follows for the same seed.
class ValueGenerator {
public:
    explicit ValueGenerator(uint32_t seed) : random(seed) {}

    Value value(int depth)
    {
        // Below depth 4 there are nine equally likely outcomes: three scalars, three shares of
        // text, one map and two shares of vector. From depth 4 on only 0 to 5 can come up, which
        // ends the recursion: a root from map(0) has at most four containers nested under it.
        switch (upTo(depth < 4 ? 8 : 5)) {
        case 0:
            return Value(upTo(1) == 0);
        case 1:
            return integer();
        case 2:
            return real();
        case 3:
        case 4:
        case 5:
            return Value(text());
        case 6:
            return Value(map(depth + 1));
        default:
            return Value(vector(depth + 1));
        }
    }

    ValueMap map(int depth)
    {
        ValueMap out;
        // A key drawn twice replaces the earlier value, so the map can end up with fewer entries
        // than were drawn.
        for (int i = upTo(5); i > 0; --i)
            out[text()] = value(depth);
        return out;
    }

    ValueVector vector(int depth)
    {
        ValueVector out;
        for (int i = upTo(5); i > 0; --i)
            out.push_back(value(depth));
        return out;
    }

private:
    // Both ends are included: upTo(5) can give 0 as well as 5.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(random); }
    uint64_t bits() { return std::uniform_int_distribution<uint64_t>()(random); }

    Value integer()
    {
        switch (upTo(3)) {
        case 0:
            // The low 32 bits, read as a signed number, cover the whole int range, negative
            // numbers included.
            return Value(int(uint32_t(bits())));
        case 1:
            return Value(uint32_t(bits()));
        case 2:
            return Value(int64_t(bits()));
        default:
            return Value(bits());
        }
    }

    Value real()
    {
        // Reinterpreting random bits reaches tiny, huge and infinite values alike. A NaN is drawn
        // again because decimal text does not carry its bits.
        for (;;) {
            const uint64_t pattern = bits();
            if (upTo(1) == 0) {
                const float f = std::bit_cast<float>(uint32_t(pattern));
                if (!std::isnan(f))
                    return Value(f);
            } else {
                const double d = std::bit_cast<double>(pattern);
                if (!std::isnan(d))
                    return Value(d);
            }
        }
    }

    // Pieces such as "&amp;" are meant literally: the writer has to escape their ampersand again,
    // or they would read back as "&".
    std::string text()
    {
        static const char* pieces[] = {"a", "Z", "0", " ", "\t", "\n", "&", "<", ">", "\"", "'", "]]>", "&amp;",
            "&#65;", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xA0", "key"};
        std::string out;
        for (int i = upTo(6); i > 0; --i)
            out += pieces[size_t(upTo(int(std::size(pieces)) - 1))];
        // The same rule as text() in the script: " \t" becomes "x \t", because blank text alone
        // would not come back from the reader.
        if (!out.empty() && out.find_first_not_of(" \t\n") == std::string::npos)
            out = "x" + out;
        return out;
    }

    std::mt19937_64 random;
};

class PlistRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { folder.writeFile("plist_tool.py", kScript); }

    // The script opens its files by relative name, so the folder is passed along with the command.
    // The result is the exit code, 0 when every document went through.
    int python(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"python3", folder / "plist_tool.py"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ax::test::runChildProcess("/usr/bin/env", all, folder.path(), {});
    }

    // Parses one document of the folder and also fails if the reader logs anything. The kind has
    // to be set before parse(), which fills maker through the delegate pointer.
    DictMaker read(const std::string& name, DictMaker::ResultKind kind)
    {
        ax::test::LogCapture log;
        DictMaker maker;
        maker.resultKind = kind;
        ax::SAXParser parser;
        parser.setDelegator(&maker);
        EXPECT_TRUE(parser.parse(folder / name, ax::SAXParser::TextMode::VERBATIM)) << folder.readFile(name);
        EXPECT_TRUE(log.empty());
        return maker;
    }

    ax::test::TempDirectory folder;
};

// A multiple of four, so each test gets thirty dictionaries and ten arrays as roots.
constexpr int kDocuments = 40;

TEST_F(PlistRoundTrip, DocumentsWrittenByPlistlibReadBackIntoEqualValues)
{
    ASSERT_EQ(python({"generate", std::to_string(kDocuments)}), 0);
    for (int i = 0; i < kDocuments; ++i) {
        const std::string name = fmt::format("in{}.plist", i);
        // Must match the script, which makes every fourth document an array: i = 3 has seed 4 and
        // an array root.
        const bool dictRoot = (i + 1) % 4 != 0;
        const DictMaker maker = read(name, dictRoot ? DictMaker::ResultKind::DICTIONARY : DictMaker::ResultKind::ARRAY);
        const Value root = dictRoot ? Value(maker.resultMap) : Value(maker.resultVector);
        ASSERT_EQ(canon(root, true), folder.readFile(fmt::format("in{}.canon", i))) << folder.readFile(name);
    }
}

TEST_F(PlistRoundTrip, DocumentsWrittenByUsReadBackInPlistlib)
{
    ValueGenerator generator(7);
    // The trees are kept until the script has run, because it handles all the documents in one go
    // and only then can the texts be compared.
    std::vector<Value> roots;
    for (int i = 0; i < kDocuments; ++i) {
        const bool dictRoot = i % 4 != 0;
        roots.push_back(dictRoot ? Value(generator.map(0)) : Value(generator.vector(0)));
        const Value& root = roots.back();
        folder.writeFile(fmt::format("out{}.plist", i),
            dictRoot ? ax::PlistWriter::toXml(root.asValueMap()) : ax::PlistWriter::toXml(root.asValueVector()));
    }
    ASSERT_EQ(python({"dump", std::to_string(kDocuments)}), 0);
    for (int i = 0; i < kDocuments; ++i) {
        const std::string name = fmt::format("out{}.plist", i);
        const Value& root = roots[size_t(i)];
        // The letter goes by range here, since the generator stores small numbers in wide kinds
        // and Python knows only the number.
        ASSERT_EQ(folder.readFile(fmt::format("out{}.canon", i)), canon(root, false)) << folder.readFile(name);

        // And back through our own reader, which keeps every integer's value in its narrowest kind.
        const bool dictRoot = root.getType() == Type::MAP;
        const DictMaker maker = read(name, dictRoot ? DictMaker::ResultKind::DICTIONARY : DictMaker::ResultKind::ARRAY);
        const Value readBack = dictRoot ? Value(maker.resultMap) : Value(maker.resultVector);
        // The kind our reader chose is held against the range of the number written: a UINT64 of
        // 12 must come back as an INTEGER.
        ASSERT_EQ(canon(readBack, true), canon(root, false)) << folder.readFile(name);
    }
}

}
