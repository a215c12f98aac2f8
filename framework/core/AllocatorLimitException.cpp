/*
 * Supplies the texts of the exception: message() turns the stored type into a readable name and
 * hands it to the pattern msgAllocatorLimit, followed by the requested and the available amount,
 * so the pattern's arguments must keep this order.
 */
#include "framework/core/AllocatorLimitException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

const char* AllocatorLimitException::getStaticDesc() const
{
    return "Exception can be thrown by various allocators, when they cannot extends allocated memory due "
           "allocator "
           "limit";
}

void AllocatorLimitException::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(*m_allocType);
    msg.setPattern(msgAllocatorLimit) << type.c_str() << static_cast<unsigned long long>(m_requested)
                                      << static_cast<unsigned long long>(m_available);
}

} // namespace Corvane
