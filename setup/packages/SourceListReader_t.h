// SourceListReader_t: reads the sources of a source list (UTF-8, one per line) from a stream it shares.
// Lines end with CR LF, LF or CR alone; a last line without a line end counts. A UTF-8 byte-order mark at the
// very start is skipped. Leading blanks and tabs are dropped; empty lines and lines starting with '#' are
// skipped.
#pragma once

#include "framework/core/AutoArrayT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/String.h"

namespace TrmSetup
{

class SourceListReader_t
{
public:
    // Reads the first source line.
    explicit SourceListReader_t(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& stream);

    // False at the end of the input; else true with the next source in line.
    bool getNext(Corvane::String& line);
    // The last byte read from the input (the whole input once getNext has said false), or -1 for none.
    [[nodiscard]] int getLastByte() const { return lastByte; }

private:
    // The next raw line (without its line end) into rawLine; false when the input is exhausted.
    bool readRawLine();
    // One more buffer of input; false at the end of the stream.
    bool fill();
    // Reads lines until one holds a source (into current) or the input ends.
    void advance();

    Corvane::RefCntPtr<Corvane::ISeqFileHandle> input;
    Corvane::AutoArrayT<unsigned char, Corvane::SmallAlloc<4096>> buffer;
    std::size_t bufferPos = 0;
    bool inputEnd = false;
    // The last line ended with CR: an LF right after it belongs to that line end.
    bool lfAfterCr = false;
    int lastByte = -1;
    bool firstLine = true;
    Corvane::AutoArrayT<char, Corvane::SmallAlloc<256>> rawLine;
    Corvane::String current;
    bool atEnd = false;
};

} // namespace TrmSetup
