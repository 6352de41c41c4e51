#pragma once

#include <string>
#include <string_view>

// Text is UTF-8 in std::string throughout the engine; these convert it for the edit control
// (UTF-16) and label layout (UTF-32), strictly: malformed input returns false and leaves the
// out string as it was.
namespace ax::StringUtils {

bool UTF8ToUTF16(std::string_view utf8, std::u16string& out);
bool UTF8ToUTF32(std::string_view utf8, std::u32string& out);
bool UTF16ToUTF8(std::u16string_view utf16, std::string& out);
bool UTF32ToUTF8(std::u32string_view utf32, std::string& out);

// Code-point classes used by line breaking.
bool isCJKUnicode(char32_t c);
bool isUnicodeSpace(char32_t c);
bool isUnicodeNonBreaking(char32_t c);

}
