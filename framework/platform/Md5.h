// MD5 digest of byte sequences (RFC 1321), fed in pieces of any size, and its hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvane
{

struct Md5Context
{
    uint32_t count[2]; // message length in bits: low word, high word
    uint32_t state[4]; // A, B, C, D
    unsigned char buffer[64];
};

void md5Init(Md5Context& context);
void md5Update(Md5Context& context, const void* bytes, size_t length);
// Feeds a block whose length may be zero or negative (then nothing happens).
void md5UpdateBlock(Md5Context& context, const void* bytes, int32_t length);
void md5Final(Md5Context& context, unsigned char digest[16]);

std::string md5DigestToHex(const unsigned char digest[16]);
std::wstring md5DigestToHexW(const unsigned char digest[16]);

// Digest of one whole buffer as lower-case hex text.
std::string md5Hex(const void* bytes, size_t length);
std::wstring md5HexW(const void* bytes, size_t length);

} // namespace Corvane
