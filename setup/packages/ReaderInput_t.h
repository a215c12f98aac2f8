// ReaderInput_t: the characters of a UTF-8 byte stream for Reader_t. Bytes come from the stream in
// blocks (so the stream is read up to one block ahead) and are decoded as they are taken, strictly.
// The stream handle is shared; Reader_t owns this.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/Utf8ToWideFilter.h"

namespace TrmSetup
{

class ReaderInput_t
{
public:
    explicit ReaderInput_t(const Corvane::SeqFileInput& source) : handle(source.getHandle()) {}
    ReaderInput_t(const ReaderInput_t&) = delete;
    ReaderInput_t& operator=(const ReaderInput_t&) = delete;

    // A character is held or being decoded, or the stream has a byte left.
    bool hasItems() { return held || filter.hasOutput() || pos < end || refill(); }
    // The next character, not consumed. A bad sequence raises InvalidUTF8Character, the end of the
    // stream IteratorNoMoreItems.
    wchar_t peek()
    {
        if (!held)
            hold();
        return item;
    }
    // The next character, consumed; raises as peek.
    wchar_t getNext()
    {
        if (!held)
            hold();
        held = false;
        return item;
    }

    // The bytes that follow, when the next characters are plain bytes of the current block (nothing held,
    // nothing being decoded): a view of at least one byte, or null (then use peek/getNext). skip(n) takes
    // n of them; any byte of 0x80 and above must be left to getNext.
    const unsigned char* getBytes(std::size_t& count)
    {
        if (held || filter.hasOutput() || (pos >= end && !refill()))
        {
            count = 0;
            return nullptr;
        }
        count = end - pos;
        return block + pos;
    }
    void skip(std::size_t n) { pos += n; }

private:
    void hold()
    {
        if (pos < end && block[pos] < 0x80 && !filter.hasOutput())
        {
            item = static_cast<wchar_t>(block[pos++]);
            held = true;
            return;
        }
        holdDecoded();
    }
    void holdDecoded();
    bool refill();

    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle;
    Corvane::Utf8ToWideFilter filter;
    std::size_t pos = 0;
    std::size_t end = 0;
    wchar_t item = 0;
    bool held = false;
    unsigned char block[4096];
};

} // namespace TrmSetup
