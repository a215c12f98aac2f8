// Blocks still in use when their allocator went; shares the leak list with the allocator that made it.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/MemoryLeakList.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

class MemoryLeakException : public SystemException
{
public:
    MemoryLeakException(const CodeLocation& location, const MemoryLeakList& leaks)
        : Exception(location), SystemException(location), m_leaks(leaks)
    {
    }
    MemoryLeakException(const MemoryLeakException& other) = default;
    CORVANE_EXCEPTION_COPIES(MemoryLeakException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const MemoryLeakList& getLeaks() const { return m_leaks; }

private:
    MemoryLeakList m_leaks;
};

} // namespace Corvane
