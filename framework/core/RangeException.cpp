/*
 * Builds the text of a range error from a header pattern and one of four detail patterns, picked
 * by which bounds apply.
 */
#include "framework/core/RangeException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

template <class T> const char* RangeException<T>::getStaticDesc() const
{
    return "Exception is thrown, when value used in operation has been out of allowed range. Exception's "
           "description should show the value and the allowed range.";
}

template <class T> void RangeException<T>::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgRangeHeader);
    const char* detail;
    if (m_lowApplies)
        detail = m_highApplies ? msgRangeOutside : msgRangeBelow;
    else
        detail = m_highApplies ? msgRangeAbove : msgRangeUnspecified;
    // Low, high and value go in, in this order, for all four patterns, even when a bound does not
    // apply.
    msg.setPattern(detail) << m_low << m_high << m_value;
}

// The member bodies are visible only in this .cpp, so another T needs its own instantiation here
// or fails to link.
template class RangeException<unsigned int>;

} // namespace Corvane
