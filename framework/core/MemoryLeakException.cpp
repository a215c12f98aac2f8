#include "framework/core/MemoryLeakException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

const char* MemoryLeakException::getStaticDesc() const
{
    return "Memory leak detected";
}

void MemoryLeakException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Memory leak detected: \n");
    if (m_leaks.isEmpty())
        return;
    auto sink = msg.setPattern("\tAddr: 0x%1, size: %2, id: %3 \n");
    const std::size_t count = m_leaks.getCount();
    for (std::size_t i = 0; i < count; ++i) {
        const LeakRecord& leak = m_leaks[i];
        sink << FormatOption{FormatOption::radix, 16} << static_cast<unsigned long long>(leak.address)
             << FormatOption{FormatOption::radix, 10} << leak.size << leak.id;
        if (i + 1 < count)
            msg.flush();
    }
    // The last record is rendered when the sink goes.
}

} // namespace Corvane
