#pragma once

#include <cstdint>

namespace ax::utils {

// Decodes standard base64 (RFC 4648 alphabet). Tab, LF, CR and space are skipped; any other
// byte outside the alphabet, the pad "=" included, ends the input there. The destination must
// hold (sourceLength + 3) / 4 * 3 bytes. Returns the number of bytes written.
int64_t base64DecodeInto(uint8_t* destination, const char* source, int64_t sourceLength);

// Decodes into a new malloc'ed block handed out through outBlock (null when nothing decoded or
// the text has 3 characters or fewer); the caller frees it. Returns the decoded length.
int base64Decode(const char* source, uint32_t sourceLength, uint8_t** outBlock);

}
