// WriterOutput_t: the UTF-8 output of Writer_t over a byte stream handle it shares. Each character goes
// to the handle as it is written; plain ASCII skips the encoder. A refused byte stays held (and goes
// first on the next write or flush) and raises WriteIteratorNoSpace. Destroying it flushes.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/WideToUtf8Filter.h"

namespace TrmSetup
{

class WriterOutput_t
{
public:
    explicit WriterOutput_t(const Corvane::SeqFileOutput& target);
    WriterOutput_t(const WriterOutput_t&) = delete;
    WriterOutput_t& operator=(const WriterOutput_t&) = delete;
    // A flush failure propagates unless another exception is unwinding.
    ~WriterOutput_t() noexcept(false);

    void write(wchar_t c)
    {
        if (c < 0x80 && !filter.hasOutput() && !filter.canFlushOutput())
        {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (handle->write(&byte, 1) == 1)
                return;
        }
        writeEncoded(c);
    }
    // Characters below 0x80 only, as write would write them one by one, but in blocks.
    void writeAscii(const wchar_t* text, std::size_t count);
    // Held bytes and a held high surrogate go out, then the handle is flushed.
    void flush();

private:
    void writeEncoded(wchar_t c);
    void drain();

    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle;
    Corvane::WideToUtf8Filter filter;
    int uncaught;
};

} // namespace TrmSetup
