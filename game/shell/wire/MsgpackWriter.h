#pragma once

// Writes ax::Value trees as msgpack, big-endian as the format requires. Each call appends to bytes.
// Strings use fixstr, str 16 or str 32 only; signed integers take the shortest signed form up to 127 and
// the unsigned forms above.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Value.h"

namespace kelvor::msgpack {

void packArray(std::vector<uint8_t>& bytes, const ax::ValueVector& values);
void packValue(std::vector<uint8_t>& bytes, const ax::Value& value);
void packMap(std::vector<uint8_t>& bytes, const ax::ValueMap& map);
void packString(std::vector<uint8_t>& bytes, const std::string& text);
void packUInt32(std::vector<uint8_t>& bytes, uint32_t value);
void packUInt64(std::vector<uint8_t>& bytes, uint64_t value);
// The type byte, then the low byteCount bytes of number, most significant first.
void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint32_t number, int byteCount);
void packTypedBytes(std::vector<uint8_t>& bytes, uint8_t type, uint64_t number, int byteCount);

}
