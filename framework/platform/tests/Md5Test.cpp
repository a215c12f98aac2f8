/*
 * Hashes known texts and generated data through init, repeated updates and final, and compares the
 * hex digests with fixed values or with the digest of the same data fed in one update. A shared
 * helper cuts the input into pieces of a chosen size, so the comparisons also cover what the
 * context carries from one update to the next. The last test calls the block update directly and
 * checks both the narrow and the wide hex form.
 */
#include "framework/platform/Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane;

namespace
{

std::string digestOf(const std::string& data, size_t piece)
{
    Md5Context context;
    md5Init(context);
    // The last piece is cut to what is left: 80 bytes in pieces of 63 go in as 63 and 17. Empty
    // data skips the loop, so final follows init directly. With data to feed, a piece of 0 would
    // never advance.
    for (size_t at = 0; at < data.size(); at += piece)
        md5Update(context, data.data() + at, std::min(piece, data.size() - at));
    unsigned char digest[16];
    md5Final(context, digest);
    return md5DigestToHex(digest);
}

struct Rfc1321Case
{
    const char* message;
    const char* digest;
};

const Rfc1321Case rfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

} // namespace

TEST(Md5Test, Rfc1321SuiteInEveryPieceSize)
{
    for (const auto& c : rfcSuite)
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(4096)})
            EXPECT_EQ(digestOf(c.message, piece), c.digest)
                << '"' << c.message << "\" in pieces of " << piece;
}

TEST(Md5Test, PiecesAroundBlockBoundariesGiveTheWholeDigest)
{
    std::string data;
    // The shift term keeps the bytes from repeating every 256: each stretch of 256 is the one
    // before it plus 8.
    for (int i = 0; i < 10000; ++i)
        data.push_back(static_cast<char>(i * 7 + (i >> 5)));
    const std::string whole = digestOf(data, data.size());
    // With pieces of 63, the second update completes a 64-byte block with its first byte and
    // leaves 62 over.
    for (size_t piece : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(4096)})
        EXPECT_EQ(digestOf(data, piece), whole) << piece;
    // Messages whose padding needs a second block.
    for (size_t length :
         {size_t(55), size_t(56), size_t(57), size_t(63), size_t(64), size_t(119), size_t(120)})
        EXPECT_EQ(digestOf(data.substr(0, length), 1), digestOf(data.substr(0, length), length)) << length;
}

TEST(Md5Test, UpdateBlockIgnoresEmptyAndNegativeLengths)
{
    Md5Context context;
    md5Init(context);
    md5UpdateBlock(context, "abc", 0);
    md5UpdateBlock(context, "abc", -5);
    md5UpdateBlock(context, "abc", 3);
    unsigned char digest[16];
    md5Final(context, digest);
    EXPECT_EQ(md5DigestToHex(digest), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5DigestToHexW(digest), L"900150983cd24fb0d6963f7d28e17f72");
}
