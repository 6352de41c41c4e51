#pragma once

// Property-list writer behind the file service's writeValueMapToFile and writeValueVectorToFile:
// builds the plist 1.0 document with pugixml and returns its text. Maps are written in their
// iteration order; null values and integer-keyed maps have no plist form and are left out.
// Values the reader would refuse (nested deeper than it reads, text with a NUL byte) give an empty
// text and a log line.

#include <string>

#include "base/Value.h"

namespace ax {

class PlistWriter {
public:
    static std::string toXml(const ValueMap& dict);
    static std::string toXml(const ValueVector& array);
};

}
