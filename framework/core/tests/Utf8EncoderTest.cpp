// The UTF-8 encoder at the length boundaries, with surrogate pairs and unpaired surrogates, and its three
// users (the narrow string, the stream filter, the parser's number captures) giving the same bytes.
#include "framework/core/Utf8Encoder.h"

#include "framework/core/AutoArrayT.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/String.h"
#include "framework/core/StringCore.h"
#include "framework/core/TextParser.h"

#include <gtest/gtest.h>

#include "WideToUtf8Output.h"

#include <string>
#include <vector>

using namespace Corvane;

namespace
{

using Bytes = std::vector<unsigned char>;

// Each pair of neighbours sits on both sides of a length change, such as 0x7FF with two bytes (DF
// BF) and 0x800 with three (E0 A0 80). utf8Length must agree with the number of bytes really
// written.
TEST(Utf8EncoderTest, CodePointsAtEveryLengthBoundary)
{
    struct Case
    {
        std::uint32_t codePoint;
        Bytes bytes;
    } cases[] = {
        {0x00, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}}, // a surrogate by itself
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const Case& c : cases)
    {
        unsigned char out[4] = {};
        const int n = encodeUtf8(c.codePoint, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << std::hex << c.codePoint;
        EXPECT_EQ(utf8Length(c.codePoint), n) << std::hex << c.codePoint;
    }
}

// Uses the encoder in two passes over the same text: the first, with false and no target, only
// counts, and the second writes. The two counts must agree, or a caller's buffer would have the
// wrong size.
Bytes viaEncoder(const std::wstring& text)
{
    // One byte more than counted, filled with 0xEE. It must still be there after the write, which
    // shows that the encoder kept to its length.
    Bytes out(encodeUtf8Units<false>(text.data(), text.size(), nullptr) + 1, 0xEE);
    const std::size_t n = encodeUtf8Units<true>(text.data(), text.size(), out.data());
    EXPECT_EQ(out.back(), 0xEE) << "wrote past its length";
    EXPECT_EQ(n + 1, out.size());
    out.resize(n);
    return out;
}

Bytes viaString(const std::wstring& text)
{
    // Passed with its length, so the row with a zero unit in the middle is encoded to its end.
    const StringCore<char> s =
        StringCore<char>::encodeUtf8(nullptr, ConstStringT<wchar_t>(text.data(), text.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(s.getData());
    return Bytes(p, p + s.getLength());
}

Bytes viaParser(const std::wstring& text)
{
    AutoArrayT<char, SmallAlloc<256>> out;
    out.add('>'); // appended behind what is there
    _intr::appendWideAsUtf8(out, text.data(), text.size());
    EXPECT_EQ(out[0], '>');
    const auto* p = reinterpret_cast<const unsigned char*>(out.getData());
    // Leaves out the '>' put in front, so that just the appended bytes are compared.
    return Bytes(p + 1, p + out.getCount());
}

TEST(Utf8EncoderTest, EveryUserEncodesTextAlike)
{
    // The pair D83D DE00 stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and becomes F0 9F 98
    // 80. A half without its partner is encoded by itself in three bytes. Some literals are split
    // because a hex escape takes in any hex digits that follow, as the 'd' of "defg" would be.
    struct Case
    {
        std::wstring text;
        Bytes bytes;
    } cases[] = {
        {L"", {}},
        {L"abc", {'a', 'b', 'c'}},
        {L"abcd\x7F", {'a', 'b', 'c', 'd', 0x7F}},             // the four-unit run and its tail
        {L"abcd\x80z", {'a', 'b', 'c', 'd', 0xC2, 0x80, 'z'}}, // the run stops at 80
        {L"abc\x7FF\x800", {'a', 'b', 'c', 0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
        {L"\xFFFF", {0xEF, 0xBF, 0xBF}},
        {std::wstring(L"a\0b", 3), {'a', 0x00, 'b'}},
        {L"\xD800\xDC00", {0xF0, 0x90, 0x80, 0x80}}, // U+10000
        {L"\xDBFF\xDFFF", {0xF4, 0x8F, 0xBF, 0xBF}}, // U+10FFFF
        {L"abc\xD83D\xDE00"
         L"defg",
         {'a', 'b', 'c', 0xF0, 0x9F, 0x98, 0x80, 'd', 'e', 'f', 'g'}},
        {L"\xD83D", {0xED, 0xA0, 0xBD}}, // unpaired high at the end
        {L"\xDE00", {0xED, 0xB8, 0x80}}, // unpaired low
        {L"\xD83D"
         L"A",
         {0xED, 0xA0, 0xBD, 'A'}},
        {L"\xD83D\xD83D\xDE00", {0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
        {L"\xDE00\xD83D", {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}}, // a low before a high is no pair
        {L"\xDBFF\xE000", {0xED, 0xAF, 0xBF, 0xEE, 0x80, 0x80}}, // E000 is no low half
    };
    for (const Case& c : cases)
    {
        // Shows the units as numbers, since unpaired halves cannot be printed as text.
        SCOPED_TRACE(testing::PrintToString(std::vector<unsigned>(c.text.begin(), c.text.end())));
        EXPECT_EQ(viaEncoder(c.text), c.bytes);
        EXPECT_EQ(viaString(c.text), c.bytes);
        EXPECT_EQ(wideToUtf8Output(c.text), c.bytes);
        EXPECT_EQ(viaParser(c.text), c.bytes);
    }
}

// High halves run from D800 to DBFF and low halves from DC00 to DFFF; both ends of each range are
// tried together with the value just outside. Joining the first halves gives 0x10000 and the last
// ones 0x10FFFF.
TEST(Utf16SurrogatesTest, HalvesAndPairs)
{
    EXPECT_FALSE(isHighSurrogate(0xD7FF));
    EXPECT_TRUE(isHighSurrogate(0xD800));
    EXPECT_TRUE(isHighSurrogate(0xDBFF));
    EXPECT_FALSE(isHighSurrogate(0xDC00));
    EXPECT_FALSE(isLowSurrogate(0xDBFF));
    EXPECT_TRUE(isLowSurrogate(0xDC00));
    EXPECT_TRUE(isLowSurrogate(0xDFFF));
    EXPECT_FALSE(isLowSurrogate(0xE000));
    EXPECT_EQ(surrogatePairValue(0xD800, 0xDC00), 0x10000u);
    EXPECT_EQ(surrogatePairValue(0xD83D, 0xDE00), 0x1F600u);
    EXPECT_EQ(surrogatePairValue(0xDBFF, 0xDFFF), 0x10FFFFu);
    for (const std::uint32_t codePoint : {0x10000u, 0x1F600u, 0x10FFFFu})
    {
        // Splitting must undo joining: 0x1F600 gives D83D and DE00, which join to 0x1F600 again.
        const std::uint16_t high = highSurrogateOf(codePoint), low = lowSurrogateOf(codePoint);
        EXPECT_TRUE(isHighSurrogate(high) && isLowSurrogate(low)) << std::hex << codePoint;
        EXPECT_EQ(surrogatePairValue(high, low), codePoint);
    }
}

} // namespace
