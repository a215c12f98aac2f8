/*
 * Turns sections, values and arrays into text tokens, all through the one encoding output. Strings
 * and section names are escaped and quoted with a blank before them, while booleans and numbers go
 * out bare. The single flag itemWritten decides on commas for arrays at every depth, so openArray,
 * nextItem and closeArray must be called in that order.
 */
#include "setup/packages/Writer_t.h"

#include "framework/core/Exception.h"
#include "framework/core/NumberConversion.h"

using namespace Corvane;

namespace TrmSetup
{

Writer_t::Writer_t(const SeqFileOutput& target) : out(target) {}

Writer_t::Writer_t(const RefCntPtr<ISeqFileHandle>& stream) : out(SeqFileOutput(stream)) {}

void Writer_t::writeAscii(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        out.write(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
}

void Writer_t::writeEscaped(const wchar_t* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length)
    {
        // A run of plain ASCII goes out as a block.
        std::size_t run = i;
        // Stops at whatever needs care: a"b goes out as the block a, then backslash and quote
        // singly, then the block b.
        while (run < length && text[run] < 0x80 && text[run] != L'"' && text[run] != L'\\')
            ++run;
        if (run != i)
        {
            out.writeAscii(text + i, run - i);
            i = run;
            continue;
        }
        // Here c is a quote, a backslash or beyond ASCII; the last goes to the encoder without a
        // backslash.
        wchar_t c = text[i++];
        if (c == L'"' || c == L'\\')
            out.write(L'\\');
        out.write(c);
    }
}

void Writer_t::writeQuoted(const wchar_t* text, std::size_t length)
{
    out.write(L'"');
    writeEscaped(text, length);
    out.write(L'"');
}

bool Writer_t::openSection(ConstStringT<char> name)
{
    // Section names are UTF-8; plain ASCII ones (the usual case) are written without a conversion.
    const char* p = name.getData() ? name.getData() : "";
    const std::size_t n = name.getLength();
    std::size_t plain = 0;
    while (plain < n && static_cast<unsigned char>(p[plain]) < 0x80)
        ++plain;
    if (plain == n)
    {
        out.write(L' ');
        out.write(L'"');
        for (std::size_t i = 0; i < n; ++i)
        {
            // Same escaping as writeEscaped, so both branches give a name the same form.
            if (p[i] == '"' || p[i] == '\\')
                out.write(L'\\');
            out.write(static_cast<wchar_t>(p[i]));
        }
        out.write(L'"');
    }
    else
    {
        String wide(p, n);
        out.write(L' ');
        writeQuoted(wide.getData(), wide.getLength());
    }
    out.write(L'=');
    out.write(L'{');
    return true;
}

void Writer_t::exchange(const String& value)
{
    out.write(L' ');
    writeQuoted(value.getData(), value.getLength());
}

void Writer_t::exchangeJoined(const ConstStringT<wchar_t>* parts, std::size_t count)
{
    out.write(L' ');
    out.write(L'"');
    // The quotes stand outside the loop, so the parts ab and c give the single token "abc"; with
    // count 0 it is "".
    for (std::size_t i = 0; i < count; ++i)
        writeEscaped(parts[i].getData(), parts[i].getLength());
    out.write(L'"');
}

void Writer_t::exchange(bool value)
{
    if (value)
        writeAscii("true", 4);
    else
        writeAscii("false", 5);
}

void Writer_t::exchange(std::int32_t value)
{
    // Room for the longest value, -2147483648, which has 11 characters.
    char buffer[16];
    ConstStringT<char> t = _intr::signedNumberToString(value, buffer, sizeof buffer, 10);
    writeAscii(t.getData(), t.getLength());
}

void Writer_t::exchange(std::uint32_t value)
{
    char buffer[16];
    ConstStringT<char> t = _intr::unsignedNumberToString(value, buffer, 10);
    writeAscii(t.getData(), t.getLength());
}

int Writer_t::openArray()
{
    out.write(L'[');
    // The first nextItem after this writes no comma.
    itemWritten = false;
    return -1;
}

bool Writer_t::nextItem()
{
    if (itemWritten)
        out.write(L',');
    else
        itemWritten = true;
    return true;
}

void Writer_t::closeArray()
{
    try
    {
        out.write(L']');
        // Tells an enclosing array that its item is written: in [[],2] the empty inner array
        // leaves the flag false, and without this line the comma before 2 would be missing.
        itemWritten = true;
    }
    catch (...)
    {
        // Set on failure too, before the exception can leave.
        itemWritten = true;
        rethrowUnlessUnwinding();
    }
}

} // namespace TrmSetup
