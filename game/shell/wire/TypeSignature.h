#pragma once

// Type signatures of server data: one letter per value (N number or boolean, S string, A array, D map,
// x anything else, in received data a nil), matched whole against a command's ECMAScript pattern.

#include <string>

#include "base/Value.h"

namespace kelvor::ax_util {

char getTypeLetter(const ax::Value& value);
std::string getTypeSignature(const ax::ValueVector& values);
// True for an empty pattern; otherwise whether the pattern matches the entire text.
bool matchesPattern(const std::string& text, const std::string& pattern);
bool matchesTypeSignature(const ax::ValueVector& values, const std::string& pattern);

}
