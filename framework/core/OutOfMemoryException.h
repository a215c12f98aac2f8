// The heap refused a block; carries the number of bytes asked for.
#pragma once

#include <cstddef>

#include "framework/core/ExceptionClone.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

class OutOfMemoryException : public SystemException
{
public:
    OutOfMemoryException(const CodeLocation& location, std::size_t size)
        : Exception(location), SystemException(location), m_size(size)
    {
    }
    OutOfMemoryException(const OutOfMemoryException& other) = default;
    CORVANE_EXCEPTION_COPIES(OutOfMemoryException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::size_t getSize() const { return m_size; }

private:
    std::size_t m_size;
};

} // namespace Corvane
