#include "framework/core/OutOfMemoryException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

void OutOfMemoryException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Out of memory. Cannot allocate %1 bytes.") << static_cast<unsigned long long>(m_size);
}

} // namespace Corvane
