/*
 * Pulls bytes from the stream through a 4096-byte buffer, cuts them into raw lines and keeps one
 * source read ahead. The constructor and getNext both call advance, which takes lines from
 * readRawLine until one holds a source; readRawLine calls fill whenever the buffer is used up.
 */
#include "setup/packages/SourceListReader_t.h"

using namespace Corvane;

namespace TrmSetup
{

SourceListReader_t::SourceListReader_t(const RefCntPtr<ISeqFileHandle>& stream) : input(stream)
{
    advance();
}

bool SourceListReader_t::getNext(String& line)
{
    if (atEnd)
        return false;
    line = current;
    advance();
    return true;
}

bool SourceListReader_t::fill()
{
    if (inputEnd)
        return false;
    buffer.clear();
    bufferPos = 0;
    buffer.resize(4096, 0);
    const std::size_t got = input->read(buffer.getData(), buffer.getCount());
    // trunc takes the number of elements to drop: after a read of 100 bytes, 3996 go and 100 stay.
    buffer.trunc(buffer.getCount() - got);
    if (got == 0)
        inputEnd = true;
    else
        lastByte = buffer[got - 1];
    return got != 0;
}

bool SourceListReader_t::readRawLine()
{
    rawLine.clear();
    // Stays false if only a leftover LF remains, so input ending in CR LF gives no extra empty
    // line.
    bool any = false;
    for (;;)
    {
        if (bufferPos == buffer.getCount() && !fill())
            break;
        const unsigned char* data = buffer.getData();
        const std::size_t count = buffer.getCount();
        // The LF of a CR LF whose CR ended the line before.
        if (lfAfterCr && data[bufferPos] == '\n')
        {
            lfAfterCr = false;
            ++bufferPos;
            continue;
        }
        lfAfterCr = false;
        any = true;
        std::size_t end = bufferPos;
        while (end < count && data[end] != '\n' && data[end] != '\r')
            ++end;
        rawLine.append(reinterpret_cast<const char*>(data + bufferPos), end - bufferPos);
        if (end < count)
        {
            // Kept across calls and refills, so a CR LF split between two buffers is still one
            // line end.
            lfAfterCr = data[end] == '\r';
            bufferPos = end + 1;
            break;
        }
        bufferPos = end;
    }
    return any;
}

void SourceListReader_t::advance()
{
    while (readRawLine())
    {
        std::size_t start = 0;
        const std::size_t count = rawLine.getCount();
        // Lists saved by Windows editors often begin with a byte-order mark.
        if (firstLine && count >= 3 && rawLine[0] == '\xEF' && rawLine[1] == '\xBB' && rawLine[2] == '\xBF')
            start = 3;
        // Cleared even when this line is skipped: a later mark stays in the text.
        firstLine = false;
        while (start < count && (rawLine[start] == ' ' || rawLine[start] == '\t'))
            ++start;
        if (start == count || rawLine[start] == '#')
            continue;
        current = String(rawLine.getData() + start, count - start);
        return;
    }
    current = String();
    atEnd = true;
}

} // namespace TrmSetup
