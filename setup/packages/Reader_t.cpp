/*
 * Reads the text form of sections, arrays, strings, booleans and numbers by pulling characters
 * from the input, without building a tree. Strings and digits are gathered in one shared buffer,
 * text, which the next such read overwrites. A section header that was read but not wanted stays
 * pending, and openSection, the string readers and skipValue look at it before they touch the
 * input. Arrays are driven by openArray, nextItem and closeArray, which share the flags firstItem
 * and arrayEnd. Whatever a value reader leaves unread, skipValue passes over.
 */
#include "setup/packages/Reader_t.h"

#include <cstring>
#include <typeinfo>

#include "framework/core/Exception.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/WideToUtf8Filter.h"
#include "setup/packages/RepositoryException_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

String oneChar(wchar_t c)
{
    return String(&c, 1);
}

bool isTerminator(const wchar_t* set, wchar_t c)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

} // namespace

Reader_t::Reader_t(const SeqFileInput& source) : input(source) {}

Reader_t::Reader_t(const RefCntPtr<ISeqFileHandle>& stream) : input(SeqFileInput(stream)) {}

bool Reader_t::skipSpace()
{
    // On true the character found is still unread, so the caller can peek or take it; false means
    // the input ended.
    while (input.hasItems())
    {
        if (!isSpace(input.peek()))
            return true;
        input.getNext();
    }
    return false;
}

wchar_t Reader_t::peekNonSpace()
{
    if (!skipSpace())
        throwEndOfInput(CORVANE_LOC("TrmSetup::Reader_t::peekNonSpace"));
    return input.peek();
}

wchar_t Reader_t::readNonSpace()
{
    if (!skipSpace())
        throwEndOfInput(CORVANE_LOC("TrmSetup::Reader_t::readNonSpace"));
    return input.getNext();
}

void Reader_t::throwEndOfInput(const CodeLocation& location)
{
    throw IteratorNoMoreItems(location, typeid(wchar_t));
}

void Reader_t::readQuotedRest()
{
    // Precondition: the opening quote is already consumed. The content ends up in text without its
    // quotes, and the closing quote is consumed.
    text.clear();
    for (;;)
    {
        // Plain bytes are taken a run at a time; quotes, escapes and other characters one by one.
        std::size_t n = 0;
        if (const unsigned char* p = input.getBytes(n))
        {
            std::size_t k = 0;
            while (k < n && p[k] != '"' && p[k] != '\\' && p[k] < 0x80)
                ++k;
            if (k != 0)
            {
                text.addExtra(k);
                for (std::size_t i = 0; i < k; ++i)
                    text.add(static_cast<wchar_t>(p[i]));
                input.skip(k);
            }
            // The run reached the end of the block without a closing quote, so the string goes on
            // in the next block, which getBytes fetches.
            if (k == n)
                continue;
            if (p[k] == '"')
            {
                input.skip(1);
                return;
            }
        }
        // Reached for an escape, for a byte of 0x80 and above, or when getBytes gave no view. The
        // character after a backslash is taken as it is: \" gives a quote and \n gives the letter
        // n. If the input ends inside the string, getNext raises.
        wchar_t c = input.getNext();
        if (c == L'"')
            return;
        if (c == L'\\')
            c = input.getNext();
        text.add(c);
    }
}

bool Reader_t::openSection(ConstStringT<char>& name)
{
    // A header read by an earlier call is compared again without reading. With "b"={ in the input,
    // asking for "a" returns false and sets name to "b"; asking for "b" next returns true. When no
    // quote follows, the result is false and name is unchanged.
    if (!pending)
    {
        if (!skipSpace() || input.peek() != L'"')
            return false;
        input.getNext();
        readQuotedRest();
        // A quoted text where a section header is expected must be one.
        wchar_t c = peekNonSpace();
        if (c != L'=')
            throw errorExpectingSection(CORVANE_LOC("TrmSetup::Reader_t::openSection"), oneChar(c));
        input.getNext();
        // Blanks may stand before the '=' but not after it: "a" ={ is accepted, while "a"= {
        // raises, because this takes the very next character.
        c = input.getNext();
        if (c != L'{')
            throw errorExpectingSection(CORVANE_LOC("TrmSetup::Reader_t::openSection"), oneChar(c));
        // The name is kept as read (wide) and as UTF-8 for the comparison with the wanted name.
        const std::size_t length = text.getCount();
        pendingWide.clear();
        pendingWide.append(text.getData(), length);
        pendingNarrow.clear();
        pendingNarrow.addExtra(length);
        std::size_t ascii = 0;
        // The leading ASCII part is the same in UTF-8 and is copied directly; only from the first
        // other character on is the encoder needed.
        while (ascii < length && text[ascii] < 0x80)
            pendingNarrow.add(static_cast<char>(text[ascii++]));
        if (ascii < length)
        {
            WideToUtf8Filter encoder;
            for (std::size_t i = ascii; i < length; ++i)
            {
                encoder.input(text[i]);
                while (encoder.hasOutput())
                    pendingNarrow.add(static_cast<char>(encoder.takeOutput()));
            }
            encoder.flush();
            while (encoder.hasOutput())
                pendingNarrow.add(static_cast<char>(encoder.takeOutput()));
        }
        // Set only once both forms of the name are complete, so an error above leaves no
        // half-built header pending.
        pending = true;
    }
    std::size_t n = pendingNarrow.getCount();
    const char* pendingText = n ? &pendingNarrow[0] : "";
    if (n == name.getLength() && (n == 0 || std::memcmp(pendingText, name.getData(), n) == 0))
    {
        pending = false;
        return true;
    }
    // The view points into pendingNarrow and holds only until another header is read. The header
    // stays pending, its '{' already consumed.
    name = ConstStringT<char>(pendingText, n);
    return false;
}

void Reader_t::expectSection()
{
    // Called where a section is required but none was found, so it does not return normally: it
    // raises with the offending character, or with the end-of-input error.
    wchar_t c = peekNonSpace();
    throw errorExpectingSection(CORVANE_LOC("TrmSetup::Reader_t::expectSection"), oneChar(c));
}

bool Reader_t::readQuoted(String& out)
{
    // A pending header's name serves as the string. Its "={" is already consumed, so the input
    // then stands at the start of that section's content.
    if (pending)
    {
        pending = false;
        std::size_t n = pendingWide.getCount();
        out = n ? String(&pendingWide[0], n) : String(L"");
        return true;
    }
    if (!skipSpace() || input.peek() != L'"')
        return false;
    input.getNext();
    readQuotedRest();
    std::size_t n = text.getCount();
    out = n ? String(&text[0], n) : String(L"");
    return true;
}

void Reader_t::exchange(String& value)
{
    if (!pending)
    {
        wchar_t c = peekNonSpace();
        if (c != L'"')
            throw errorExpectingQuotes(CORVANE_LOC("TrmSetup::Reader_t::exchange"), oneChar(c));
    }
    // The result can be ignored: either a header is pending or the opening quote was just seen, so
    // a string is there.
    readQuoted(value);
}

// Like exchange but without making a String. The view lies in pendingWide or text, so the caller
// must use it before the next read on this reader.
ConstStringT<wchar_t> Reader_t::readStringView()
{
    if (pending)
    {
        pending = false;
        return ConstStringT<wchar_t>(pendingWide.getCount() ? pendingWide.getData() : L"",
                                     pendingWide.getCount());
    }
    wchar_t c = peekNonSpace();
    if (c != L'"')
        throw errorExpectingQuotes(CORVANE_LOC("TrmSetup::Reader_t::exchange"), oneChar(c));
    input.getNext();
    readQuotedRest();
    return ConstStringT<wchar_t>(text.getCount() ? text.getData() : L"", text.getCount());
}

void Reader_t::exchange(bool& value)
{
    if (!input.hasItems())
        throwEndOfInput(CORVANE_LOC("TrmSetup::Reader_t::exchange"));
    // "true" or "false" at the current position; whatever follows the word is left for the skip.
    const wchar_t first = input.peek();
    const wchar_t* word = first == L't' ? L"true" : first == L'f' ? L"false" : nullptr;
    if (word)
    {
        input.getNext();
        const wchar_t* p = word + 1;
        while (*p && input.hasItems() && input.peek() == *p)
        {
            input.getNext();
            ++p;
        }
        if (*p == 0)
        {
            value = first == L't';
            return;
        }
    }
    throw errorExpectingBoolean(CORVANE_LOC("TrmSetup::Reader_t::exchange"), oneChar(first));
}

bool Reader_t::readDigits(std::uint64_t limit, std::uint64_t& acc, bool& any)
{
    acc = 0;
    any = false;
    bool overflow = false;
    text.clear();
    while (input.hasItems())
    {
        wchar_t c = input.peek();
        if (c < L'0' || c > L'9')
            break;
        input.getNext();
        text.add(c);
        any = true;
        if (!overflow)
        {
            // The test can follow the multiplication because acc was at most limit before it: for
            // limit 4294967295 the largest result is 42949672959, far within 64 bits. After an
            // overflow acc stands still, but the remaining digits are consumed and kept in text
            // for the caller's message.
            acc = acc * 10 + static_cast<std::uint64_t>(c - L'0');
            overflow = acc > limit;
        }
    }
    return overflow;
}

bool Reader_t::readSigned(std::int32_t& value)
{
    bool negative = false;
    if (input.hasItems())
    {
        wchar_t c = input.peek();
        if (c == L'+' || c == L'-')
        {
            negative = c == L'-';
            input.getNext();
        }
    }
    std::uint64_t acc = 0;
    bool any = false;
    // The negative range is one larger: -2147483648 is accepted, 2147483648 raises. The negation
    // below is done in 64 bits because 2147483648 has no 32-bit signed form. A sign without digits
    // is consumed, sets 0 and returns false.
    if (readDigits(negative ? 0x80000000ull : 0x7FFFFFFFull, acc, any))
    {
        String digits(&text[0], text.getCount());
        throw InvalidNumberFormatException(CORVANE_LOC("TrmSetup::Reader_t::readSigned"),
                                           negative ? String(L"-") + digits : digits);
    }
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(acc))
                     : static_cast<std::int32_t>(acc);
    return any;
}

bool Reader_t::readUnsigned(std::uint32_t& value)
{
    std::uint64_t acc = 0;
    bool any = false;
    if (readDigits(0xFFFFFFFFull, acc, any))
        throw InvalidNumberFormatException(CORVANE_LOC("TrmSetup::Reader_t::readUnsigned"),
                                           String(&text[0], text.getCount()));
    value = static_cast<std::uint32_t>(acc);
    return any;
}

int Reader_t::openArray()
{
    wchar_t c = readNonSpace();
    if (c != L'[')
        throw errorExpectingEndArray(CORVANE_LOC("TrmSetup::Reader_t::openArray"), oneChar(c));
    // The flags describe only the innermost open array, so opening a nested one overwrites the
    // outer array's state; closeArray puts it back.
    firstItem = true;
    arrayEnd = false;
    return -1;
}

bool Reader_t::nextItem()
{
    if (firstItem)
    {
        // The bracket of an empty array is only peeked at and is left for closeArray to consume.
        if (peekNonSpace() == L']')
            return false;
        firstItem = false;
        return true;
    }
    // Passes over what is left of the previous item and takes the separator. For ["a","b"] the
    // second call takes the comma, and the third takes the bracket and notes that in arrayEnd, so
    // closeArray does not look for another one.
    if (skipValue(L",]") == L']')
    {
        arrayEnd = true;
        return false;
    }
    return true;
}

void Reader_t::closeArray()
{
    try
    {
        // Needed after an empty nested array, where firstItem is still true: the enclosing array
        // would otherwise take its next call for its first item and not skip the comma.
        firstItem = false;
        if (arrayEnd)
        {
            arrayEnd = false;
            return;
        }
        wchar_t c = readNonSpace();
        if (c != L']')
            throw errorExpectingEndArray(CORVANE_LOC("TrmSetup::Reader_t::closeArray"), oneChar(c));
    }
    catch (...)
    {
        rethrowUnlessUnwinding();
    }
}

void Reader_t::skipToken(wchar_t c, int& level)
{
    switch (c)
    {
    case L'"':
        // A quoted string is passed over whole, so brackets and commas inside it do not count. An
        // escaped character is dropped with its backslash, so \" does not end the string.
        for (;;)
        {
            wchar_t s = input.getNext();
            if (s == L'"')
                break;
            if (s == L'\\')
                input.getNext();
        }
        break;
    case L'(':
    case L'[':
    case L'{':
        // One level counts all three kinds of bracket; whether an opening and a closing one are of
        // the same kind is not checked.
        ++level;
        break;
    case L')':
    case L']':
    case L'}':
        --level;
        break;
    default:
        break;
    }
}

wchar_t Reader_t::skipValue(const wchar_t* terminators)
{
    int level = 0;
    if (pending)
    {
        // A pending header's '{' is consumed already: its section is skipped whole first.
        pending = false;
        level = 1;
        while (level > 0)
            skipToken(readNonSpace(), level);
    }
    for (;;)
    {
        wchar_t c = readNonSpace();
        // Tested before skipToken, so the bracket that ends the caller's own array is returned,
        // not counted. For [1,2],"b" with terminators ",]" the inner comma is at level 1 and
        // skipped, the bracket returns to level 0, and the next comma is returned, already
        // consumed.
        if (level == 0 && isTerminator(terminators, c))
            return c;
        skipToken(c, level);
    }
}

} // namespace TrmSetup
