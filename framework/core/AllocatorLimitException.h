// A fixed-capacity allocator or buffer was asked for more items than it has left.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class AllocatorLimitException : public Exception
{
public:
    // The thrower chooses the unit of both amounts; AllocInBuffer passes bytes. With 40 bytes left
    // and 64 asked for, requested is 64 and available 40.
    AllocatorLimitException(const CodeLocation& location, std::size_t requested, std::size_t available,
                            const std::type_info& allocType)
        : Exception(location), m_requested(requested), m_available(available), m_allocType(&allocType)
    {
    }
    AllocatorLimitException(const AllocatorLimitException& other) = default;
    CORVANE_EXCEPTION_COPIES(AllocatorLimitException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::size_t getRequested() const { return m_requested; }
    [[nodiscard]] std::size_t getAvailable() const { return m_available; }
    [[nodiscard]] const std::type_info& getAllocType() const { return *m_allocType; }

private:
    std::size_t m_requested;
    std::size_t m_available;
    // Points to the type_info given to the constructor. Such objects last until the program ends,
    // so copies of the exception can share the pointer.
    const std::type_info* m_allocType;
};

} // namespace Corvane
