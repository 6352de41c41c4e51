#pragma once

// The engine's in-place XML reader. It never builds a tree and never copies text: it writes
// terminators and expanded references into the caller's buffer and reports names, attributes and
// texts as pointers into it. Every error throws xsxml::parse_error.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

namespace xsxml {

class parse_error : public std::exception {
public:
    parse_error(const char* message, char* position) noexcept : message_(message), position_(position) {}

    const char* what() const noexcept override { return message_; }
    char* where() const noexcept { return position_; }

private:
    const char* message_;
    char* position_;
};

// Every pointer handed to a callback has a NUL byte written right behind the reported bytes.
struct sax_handler {
    std::function<void(char* name, size_t length)> start_element;
    std::function<void(char* name, size_t nameLength, char* value, size_t valueLength)> attribute;
    std::function<void()> end_attributes;
    std::function<void(char* name, size_t length)> end_element;
    std::function<void(char* text, size_t length)> text;
};

enum class text_mode : int {
    verbatim = 0,
    condensed = 1,
    trimmed = 2,
};

class sax_parser {
public:
    // Deeper documents raise an error instead of exhausting the stack.
    static constexpr int kMaxDepth = 512;

    sax_parser(const sax_handler& handler, text_mode mode) : handler_(&handler), mode_(mode) {}

    // The last byte of the buffer is replaced by the NUL the parser stops at and checked afterwards,
    // so the data needs no terminator of its own.
    void parse(char* buffer, int32_t length);

    int end_state() const { return end_state_; }

private:
    void parse_node();
    void parse_element();
    void parse_attributes();
    void parse_content();
    void parse_closing_tag();
    void skip_past(size_t openerLength, const char* closer);
    void skip_doctype();
    void read_text(char*& text, size_t& length);
    char* expand(char* in, char*& out, char terminator, bool condense);
    char* expand_reference(char* in, char*& out);
    char* expand_character_reference(char* in, char*& out);
    bool ends_at_final_byte(const char* closer, size_t closerLength, const char* bodyStart) const;

    const sax_handler* handler_;
    text_mode mode_;
    int end_state_ = 0;
    int depth_ = 0;
    char* pos_ = nullptr;
    char* last_ = nullptr;
    char saved_ = 0;
};

}
