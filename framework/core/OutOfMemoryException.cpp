/*
 * Inserts the refused request's byte count into the out-of-memory pattern, widened to a fixed
 * integer type.
 */
#include "framework/core/OutOfMemoryException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

void OutOfMemoryException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgOutOfMemory) << static_cast<unsigned long long>(m_size);
}

} // namespace Corvane
