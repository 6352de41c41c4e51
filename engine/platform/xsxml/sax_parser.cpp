/*
 * Parses XML in place and reports element starts, attributes, text and element ends to handler_.
 * parse() replaces the buffer's last byte with a NUL and keeps the real byte in saved_, so scans
 * stop there without length tests; end_state_ and saved_ then settle whether the hidden byte
 * completed the final tag. parse_node picks the construct, and parse_element and parse_content
 * recurse through it for nested elements. Names, values and text are decoded and terminated inside
 * the buffer, so pointers given to the handler stay valid only as long as the buffer does.
 */
#include "platform/xsxml/sax_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace xsxml {

namespace {

// One bit per character class, so a single table lookup answers each question and a byte can
// belong to several classes.
enum : uint8_t {
    kWhitespace = 0x01,
    kElementName = 0x02,
    kAttributeName = 0x04,
    // Bytes a fast scan may pass over without copying.
    kPlainText = 0x08,
    kPlainCondensedText = 0x10,
    kPlainApostropheValue = 0x20,
    kPlainQuotationValue = 0x40,
};

constexpr bool isIn(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

constexpr std::array<uint8_t, 256> makeClasses()
{
    std::array<uint8_t, 256> classes{};
    constexpr std::string_view whitespace("\t\n\r ", 4);
    // Starts at 1 so that NUL belongs to no class: every table-driven scan stops at the terminator
    // without testing for it.
    for (int i = 1; i < 256; ++i) {
        const char c = char(i);
        uint8_t bits = 0;
        if (isIn(c, whitespace))
            bits |= kWhitespace;
        if (!isIn(c, whitespace) && !isIn(c, "/>?"))
            bits |= kElementName;
        if (!isIn(c, whitespace) && !isIn(c, "!/<=>?"))
            bits |= kAttributeName;
        if (!isIn(c, "<&"))
            bits |= kPlainText;
        if (!isIn(c, "<&") && !isIn(c, whitespace))
            bits |= kPlainCondensedText;
        if (!isIn(c, "'&"))
            bits |= kPlainApostropheValue;
        if (!isIn(c, "\"&"))
            bits |= kPlainQuotationValue;
        classes[size_t(i)] = bits;
    }
    return classes;
}

constexpr std::array<uint8_t, 256> kClasses = makeClasses();

inline bool has(char c, uint8_t bit)
{
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from indexing
    // before the table.
    return (kClasses[uint8_t(c)] & bit) != 0;
}

inline bool isWhitespace(char c)
{
    return has(c, kWhitespace);
}

inline char* skipWhitespace(char* p)
{
    while (isWhitespace(*p))
        ++p;
    return p;
}

inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline int decimalDigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Compares byte by byte so that a NUL in the data ends the comparison before the data's end.
inline bool startsWith(const char* p, const char* prefix)
{
    for (; *prefix != 0; ++p, ++prefix) {
        if (*p != *prefix)
            return false;
    }
    return true;
}

// The name includes the ';' but not the '&'. A replacement must not be longer than its whole
// reference, because it is written over it: "&emsp;" has 6 bytes and yields 2.
struct Entity {
    const char* name;
    const char* replacement;
    bool condensedOnly;
};

constexpr Entity kEntities[] = {
    {"amp;", "&", false},
    {"apos;", "'", false},
    {"quot;", "\"", false},
    {"gt;", ">", false},
    {"lt;", "<", false},
    {"nbsp;", " ", true},
    {"emsp;", "  ", true},
};

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool isValidCodePoint(uint32_t codePoint)
{
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint != 0 && codePoint <= kMaxCodePoint && !surrogate;
}

// Writes one to four bytes and returns the position behind them: 0xE9 becomes 0xC3 0xA9. The
// caller has ruled out surrogates and values above kMaxCodePoint.
char* encodeUtf8(uint32_t codePoint, char* out)
{
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = char(0xC0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = char(0xE0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = char(0xF0 | (codePoint >> 18));
        *out++ = char(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    }
    return out;
}

}

void sax_parser::parse(char* buffer, int32_t length)
{
    if (buffer == nullptr || length < 1)
        return;
    end_state_ = 0;
    depth_ = 0;
    pos_ = buffer;
    last_ = buffer + length - 1;
    // Must run before the last byte is overwritten, which for a 3-byte buffer is part of the mark.
    // In that case pos_ is held at last_, so that it cannot start behind the terminator.
    if (length >= 3 && startsWith(buffer, "\xEF\xBB\xBF"))
        pos_ = std::min(buffer + 3, last_);
    saved_ = *last_;
    *last_ = 0;

    for (;;) {
        pos_ = skipWhitespace(pos_);
        if (*pos_ == 0)
            break;
        if (*pos_ != '<')
            throw parse_error("expected <", pos_);
        ++pos_;
        parse_node();
    }

    // State 1 means a tag ran into the terminator where its '>' was due. For "<a></a>" the hidden
    // byte is that '>', and the document is accepted; "<a></a" hides the 'a' and fails.
    if (end_state_ == 1 && saved_ != '>')
        throw parse_error("expected >", last_);
    // A lone '<' as the last byte was hidden from the loop, so it is reported here.
    if (end_state_ == 0 && saved_ == '<') {
        end_state_ = 2;
        throw parse_error("unrecognized tag", last_);
    }
}

void sax_parser::parse_node()
{
    // The specific openers come before the plain '!' case, which would end a comment or a DOCTYPE
    // at its first '>'. Comments, CDATA sections, declarations and processing instructions are
    // passed over without an event.
    if (startsWith(pos_, "!--"))
        skip_past(3, "-->");
    else if (startsWith(pos_, "![CDATA["))
        skip_past(8, "]]>");
    else if (startsWith(pos_, "!DOCTYPE") && isWhitespace(pos_[8]))
        skip_doctype();
    else if (*pos_ == '!')
        skip_past(1, ">");
    else if (*pos_ == '?')
        skip_past(1, "?>");
    else
        parse_element();
}

// The terminator took the place of the last byte; a skipped construct that lacks nothing but
// that byte, and it was its closing '>', is complete.
bool sax_parser::ends_at_final_byte(const char* closer, size_t closerLength, const char* bodyStart) const
{
    // The length test keeps the opener's own characters from counting as the closer: in "<!-->"
    // the body is empty, so the dashes of "<!--" do not end the comment.
    if (pos_ != last_ || saved_ != '>' || size_t(pos_ - bodyStart) < closerLength)
        return false;
    return std::memcmp(pos_ - closerLength, closer, closerLength) == 0;
}

// The closer ends in '>'; the body starts openerLength bytes in.
void sax_parser::skip_past(size_t openerLength, const char* closer)
{
    const size_t closerLength = std::strlen(closer);
    char* body = pos_ + openerLength;
    for (pos_ = body; *pos_ != 0; ++pos_) {
        if (startsWith(pos_, closer)) {
            pos_ += closerLength;
            return;
        }
    }
    // The search needs the full closer, which the terminator may have cut short, so the closer is
    // checked again without its '>'.
    if (!ends_at_final_byte(closer, closerLength - 1, body))
        throw parse_error("unexpected end of data", pos_);
}

void sax_parser::skip_doctype()
{
    // A '>' inside the bracketed internal subset does not end the DOCTYPE: in "<!DOCTYPE a
    // [<!ELEMENT b ANY>]>" only the last one is met with brackets at 0.
    int brackets = 0;
    for (pos_ += 8; *pos_ != 0; ++pos_) {
        if (*pos_ == '[') {
            ++brackets;
        } else if (*pos_ == ']' && brackets > 0) {
            --brackets;
        } else if (*pos_ == '>' && brackets == 0) {
            ++pos_;
            return;
        }
    }
    if (brackets != 0 || !ends_at_final_byte("", 0, pos_))
        throw parse_error("unexpected end of data", pos_);
}

void sax_parser::parse_element()
{
    // Bounds the recursion through parse_content and parse_node, and so the stack that deeply
    // nested input can use. A throw leaves the count raised; parse() resets it.
    if (++depth_ > kMaxDepth)
        throw parse_error("element nesting too deep", pos_);
    char* name = pos_;
    while (has(*pos_, kElementName))
        ++pos_;
    if (pos_ == name)
        throw parse_error("expected element name", pos_);
    char* nameEnd = pos_;
    const size_t nameLength = size_t(nameEnd - name);
    pos_ = skipWhitespace(pos_);
    // Read before the name is terminated, because in "<a>" the '>' sits exactly where the name's
    // NUL goes.
    char noted = *pos_;
    *nameEnd = 0;
    handler_->start_element(name, nameLength);

    // Without whitespace behind the name the noted byte has just been overwritten.
    if (noted != '>' && noted != '/' && pos_ != nameEnd) {
        parse_attributes();
        noted = *pos_;
    }
    handler_->end_attributes();

    switch (noted) {
    case '>':
        ++pos_;
        parse_content();
        break;
    case '/':
        if (pos_[1] == '>') {
            // Only pos_[1] is tested, since the '/' itself may already be the name's NUL.
            pos_ += 2;
        } else if (pos_[1] == 0) {
            ++pos_;
            end_state_ = 1;
        } else {
            throw parse_error("expected >", pos_ + 1);
        }
        break;
    case 0:
        // A start tag cut off by the end of the data ends the element as if it were empty.
        end_state_ = 1;
        break;
    default:
        throw parse_error("expected >", pos_);
    }
    --depth_;
    // The name comes from the start tag, whose bytes stay terminated in the buffer while the
    // content is parsed.
    handler_->end_element(name, nameLength);
}

void sax_parser::parse_attributes()
{
    while (has(*pos_, kAttributeName)) {
        char* name = pos_;
        while (has(*pos_, kAttributeName))
            ++pos_;
        char* nameEnd = pos_;
        pos_ = skipWhitespace(pos_);
        if (*pos_ != '=')
            throw parse_error("expected =", pos_);
        *nameEnd = 0;
        pos_ = skipWhitespace(pos_ + 1);
        const char quote = *pos_;
        if (quote != '\'' && quote != '"')
            throw parse_error("expected ' or \"", pos_);
        char* value = pos_ + 1;
        char* out = nullptr;
        // Whitespace in values is kept as written, whatever the text mode.
        char* end = expand(value, out, quote, false);
        if (*end != quote)
            throw parse_error("expected ' or \"", end);
        // pos_ moves past the closing quote before the value is terminated, since a value that did
        // not shrink puts its NUL on that quote.
        pos_ = end + 1;
        *out = 0;
        handler_->attribute(name, size_t(nameEnd - name), value, size_t(out - value));
        pos_ = skipWhitespace(pos_);
    }
}

void sax_parser::parse_content()
{
    for (;;) {
        // Verbatim text starts here, with its leading whitespace; the other modes start behind it.
        // A run of whitespace alone gives no text event in any mode.
        char* remembered = pos_;
        pos_ = skipWhitespace(pos_);
        char next = *pos_;
        if (next != '<' && next != 0) {
            char* text = mode_ == text_mode::verbatim ? remembered : pos_;
            size_t length = 0;
            read_text(text, length);
            // Text that did not shrink ends right at the '<', which the NUL below then overwrites.
            // The code after it therefore relies on next and pos_[1], not on *pos_.
            next = *pos_;
            text[length] = 0;
            handler_->text(text, length);
        }
        // The end of the data inside an open element is an error, even when a nested tag was
        // completed by the hidden byte.
        if (next == 0)
            throw parse_error("unexpected end of data", pos_);
        if (pos_[1] == '/') {
            pos_ += 2;
            parse_closing_tag();
            return;
        }
        ++pos_;
        parse_node();
    }
}

// Leaves pos_ on the byte that ended the text, which the caller reads before terminating the text.
void sax_parser::read_text(char*& text, size_t& length)
{
    char* out = nullptr;
    pos_ = expand(text, out, '<', mode_ == text_mode::condensed);
    // Leading whitespace was skipped by parse_content, so only the tail is left to cut. This works
    // on decoded text, so a trailing "&#32;" is removed as well.
    if (mode_ == text_mode::trimmed) {
        while (out > text && isWhitespace(out[-1]))
            --out;
    }
    length = size_t(out - text);
}

// Passes over the name without comparing it; nesting alone decides which element ends.
void sax_parser::parse_closing_tag()
{
    while (has(*pos_, kElementName))
        ++pos_;
    pos_ = skipWhitespace(pos_);
    if (*pos_ == '>') {
        ++pos_;
        return;
    }
    if (*pos_ != 0)
        throw parse_error("expected >", pos_);
    // The '>' may be the hidden last byte, which parse() checks once the loop has ended.
    end_state_ = 1;
}

// Decodes up to the terminator or NUL and returns that position, with out set to the end of the
// decoded bytes. Writing never overtakes reading: "a&lt;b" takes 6 bytes and leaves "a<b" in the
// first 3, with out at 3 and the result at 6.
char* sax_parser::expand(char* in, char*& out, char terminator, bool condense)
{
    // Each class leaves out the bytes that need work: the terminator, '&' and, when condensing,
    // whitespace, whose runs shrink to one space.
    uint8_t plain = kPlainText;
    if (terminator == '\'')
        plain = kPlainApostropheValue;
    else if (terminator == '"')
        plain = kPlainQuotationValue;
    else if (condense)
        plain = kPlainCondensedText;

    // Bytes before the first special one are already in place, so copying starts only where the
    // text may begin to shrink.
    while (has(*in, plain))
        ++in;
    out = in;
    for (;;) {
        const char c = *in;
        if (c == 0 || c == terminator)
            return in;
        if (c == '&') {
            in = expand_reference(in, out);
        } else if (condense && isWhitespace(c)) {
            *out++ = ' ';
            in = skipWhitespace(in);
        } else {
            *out++ = c;
            ++in;
        }
    }
}

char* sax_parser::expand_reference(char* in, char*& out)
{
    if (in[1] == '#')
        return expand_character_reference(in, out);
    for (const Entity& entity : kEntities) {
        // Outside condensed mode "&nbsp;" and "&emsp;" are treated like unknown names.
        if (entity.condensedOnly && mode_ != text_mode::condensed)
            continue;
        if (startsWith(in + 1, entity.name)) {
            for (const char* r = entity.replacement; *r != 0; ++r)
                *out++ = *r;
            return in + 1 + std::strlen(entity.name);
        }
    }
    *out++ = '&';
    // An unknown name or a bare '&' is no error: the '&' is kept and scanning goes on right behind
    // it, so "&foo;" stays as it is.
    return in + 1;
}

// The encoded character is never longer than its reference, so expansion stays in place.
char* sax_parser::expand_character_reference(char* in, char*& out)
{
    char* p = in + 2;
    const bool hex = *p == 'x';
    if (hex)
        ++p;
    // "&#x41;" is read in base 16 as 4, then 4 * 16 + 1 = 65, which is 'A'; "&#65;" gives the same
    // in base 10. Only a lowercase 'x' selects base 16.
    const uint32_t base = hex ? 16 : 10;
    char* digits = p;
    uint32_t codePoint = 0;
    for (int digit; (digit = hex ? hexDigitValue(*p) : decimalDigitValue(*p)) >= 0; ++p) {
        // Saturating keeps long digit runs from wrapping around into a valid code point.
        codePoint = std::min<uint32_t>(codePoint * base + uint32_t(digit), kMaxCodePoint + 1);
    }
    if (*p != ';')
        throw parse_error("expected ;", p);
    // Rejects a reference without digits, zero, surrogates and values the loop capped at 0x110000.
    if (p == digits || !isValidCodePoint(codePoint))
        throw parse_error("invalid numeric character entity", in);
    out = encodeUtf8(codePoint, out);
    return p + 1;
}

}
