// A value outside its allowed range, with the bounds that apply. Instantiated for unsigned int.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

// Carries the rejected value, both bounds and two flags telling which bounds count. The raise site
// fills them once through a constructor, and message() later turns them into text, choosing the
// wording by the flags. A bound whose flag is false still holds whatever was passed, so read
// lowApplies() or highApplies() before trusting getLow() or getHigh().
template <class T> class RangeException : public IRangeException
{
public:
    // Both bounds apply.
    RangeException(const CodeLocation& location, T low, T high, T value)
        : RangeException(location, low, high, value, true, true)
    {
    }
    // Nothing here checks that value lies outside the bounds or that low is not above high; the
    // caller decides that.
    RangeException(const CodeLocation& location, T low, T high, T value, bool lowApplies, bool highApplies)
        : Exception(location), m_low(low), m_high(high), m_value(value), m_lowApplies(lowApplies),
          m_highApplies(highApplies)
    {
    }
    RangeException(const RangeException& other) = default;
    CORVANE_EXCEPTION_COPIES(RangeException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] T getLow() const { return m_low; }
    [[nodiscard]] T getHigh() const { return m_high; }
    [[nodiscard]] T getValue() const { return m_value; }
    [[nodiscard]] bool lowApplies() const { return m_lowApplies; }
    [[nodiscard]] bool highApplies() const { return m_highApplies; }

private:
    T m_low;
    T m_high;
    T m_value;
    bool m_lowApplies;
    bool m_highApplies;
};

// Keeps including files from instantiating this type themselves; the one definition comes from the
// explicit instantiation in the .cpp.
extern template class RangeException<unsigned int>;

} // namespace Corvane
