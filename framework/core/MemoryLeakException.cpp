/*
 * Renders a header pattern, then one record pattern per leak through a single reused sink; an
 * empty list yields the header alone.
 */
#include "framework/core/MemoryLeakException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

const char* MemoryLeakException::getStaticDesc() const
{
    return "Memory leak detected";
}

void MemoryLeakException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgMemoryLeakHeader);
    if (m_leaks.isEmpty())
        return;
    auto sink = msg.setPattern(msgMemoryLeakRecord);
    const std::size_t count = m_leaks.getCount();
    for (std::size_t i = 0; i < count; ++i)
    {
        const LeakRecord& leak = m_leaks[i];
        sink << FormatOption{FormatOption::radix, 16} << static_cast<unsigned long long>(leak.address)
             << FormatOption{FormatOption::radix, 10} << leak.size << leak.id;
        // Ends this record so the next leak fills the pattern afresh; with three leaks it runs
        // after the first two.
        if (i + 1 < count)
            msg.flush();
    }
    // The last record is rendered when the sink goes.
}

} // namespace Corvane
