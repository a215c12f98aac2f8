/*
 * Feeds characters through a UTF-8 filter into a shared byte handle, with a direct block path for
 * ASCII while the filter is empty. Both encoder steps, writing and flushing, drain the filter
 * before giving it more, so bytes left by an earlier refusal keep their place in the order.
 */
#include "setup/packages/WriterOutput_t.h"

#include <exception>
#include <typeinfo>

#include "framework/core/Exception.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/ThrowHelpers.h"

using namespace Corvane;

namespace TrmSetup
{

// The count of exceptions in flight is taken here so the destructor can tell unwinding that began
// later from unwinding already under way.
WriterOutput_t::WriterOutput_t(const SeqFileOutput& target)
    : handle(target.getHandle()), uncaught(std::uncaught_exceptions())
{
}

WriterOutput_t::~WriterOutput_t() noexcept(false)
{
    try
    {
        flush();
    }
    catch (...)
    {
        rethrowUnlessUnwinding(uncaught);
    }
}

void WriterOutput_t::drain()
{
    while (filter.hasOutput())
    {
        const unsigned char byte = filter.peekOutput();
        if (handle->write(&byte, 1) == 0)
            throwWriteIteratorNoSpace(CORVANE_LOC("TrmSetup::WriterOutput_t::drain"), typeid(unsigned char));
        // Popped only once the handle took the byte, so a refusal leaves it at the head for the
        // next drain.
        filter.popOutput();
    }
}

void WriterOutput_t::writeEncoded(wchar_t c)
{
    try
    {
        // A throw here keeps c out of the filter; a throw from the second drain leaves its bytes
        // held.
        drain();
        filter.input(c);
        drain();
    }
    catch (const WriteIteratorNoSpace& e)
    {
        throw WriteIteratorNoSpace(CORVANE_LOC("TrmSetup::WriterOutput_t::write"), typeid(wchar_t)) << e;
    }
}

void WriterOutput_t::writeAscii(const wchar_t* text, std::size_t count)
{
    // Held bytes or a pending high surrogate must come out first, so the text goes through write
    // one by one.
    if (filter.hasOutput() || filter.canFlushOutput())
    {
        for (std::size_t i = 0; i < count; ++i)
            write(text[i]);
        return;
    }
    unsigned char bytes[256];
    while (count != 0)
    {
        const std::size_t k = count < sizeof bytes ? count : sizeof bytes;
        for (std::size_t i = 0; i < k; ++i)
            bytes[i] = static_cast<unsigned char>(text[i]);
        std::size_t done = 0;
        while (done < k)
        {
            // The handle may take only part: 300 characters form blocks of 256 and 44, and done
            // marks where each resumes.
            const std::size_t n = handle->write(bytes + done, k - done);
            if (n == 0)
            {
                // Refused: this character goes the single way, which holds it and raises.
                writeEncoded(text[done]);
                ++done;
                continue;
            }
            done += n;
        }
        text += k;
        count -= k;
    }
}

void WriterOutput_t::flush()
{
    drain();
    // Turns a held high surrogate into output, which is why a second drain follows.
    filter.flush();
    drain();
    handle->flush();
}

} // namespace TrmSetup
