#include "setup/packages/WriterOutput_t.h"

#include <exception>
#include <typeinfo>

#include "framework/core/Exception.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/ThrowHelpers.h"

using namespace Corvane;

namespace TrmSetup {

WriterOutput_t::WriterOutput_t(const SeqFileOutput& target)
    : handle(target.getHandle()), uncaught(std::uncaught_exceptions())
{
}

WriterOutput_t::~WriterOutput_t() noexcept(false)
{
    try {
        flush();
    } catch (...) {
        rethrowUnlessUnwinding(uncaught);
    }
}

void WriterOutput_t::drain()
{
    while (filter.hasOutput()) {
        const unsigned char byte = filter.peekOutput();
        if (handle->write(&byte, 1) == 0)
            throwWriteIteratorNoSpace(CORVANE_LOC("TrmSetup::WriterOutput_t::drain"), typeid(unsigned char));
        filter.popOutput();
    }
}

void WriterOutput_t::writeEncoded(wchar_t c)
{
    try {
        drain();
        filter.input(c);
        drain();
    } catch (const WriteIteratorNoSpace& e) {
        throw WriteIteratorNoSpace(CORVANE_LOC("TrmSetup::WriterOutput_t::write"), typeid(wchar_t)) << e;
    }
}

void WriterOutput_t::flush()
{
    drain();
    filter.flush();
    drain();
    handle->flush();
}

} // namespace TrmSetup
