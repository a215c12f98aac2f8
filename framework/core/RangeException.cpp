#include "framework/core/RangeException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

template <class T>
const char* RangeException<T>::getStaticDesc() const
{
    return "Exception is thrown, when value used in operation has been out of allowed range. Exception's "
           "description should show the value and the allowed range.";
}

template <class T>
void RangeException<T>::message(ExceptionMsg& msg) const
{
    msg.setPattern("Range exception: ");
    const char* detail;
    if (m_lowApplies)
        detail = m_highApplies ? "%3 cannot be outside of range < %1 ; %2 >" : "%3 cannot be below %1";
    else
        detail = m_highApplies ? "%3 cannot be above %2" : "%3 is not in unspecified range";
    msg.setPattern(detail) << m_low << m_high << m_value;
}

template class RangeException<unsigned int>;

} // namespace Corvane
