/*
 * Turns a digit run that outgrew 32 bits into an exception whose text shows the number up to the
 * overflowing digit.
 */
#include "framework/core/TextScanner.h"

#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/NumberConversion.h"
#include "framework/core/String.h"

namespace Corvane::_intr
{

void throwDecimalDigitsOverflow(uint32_t value, unsigned digit)
{
    char buffer[100];
    ConstStringT<char> digits = unsignedNumberToString(value, buffer, 10);
    std::size_t n = digits.getLength();
    // Value 429496729 with digit 6 reads 4294967296, one past the 32-bit maximum.
    buffer[n] = static_cast<char>('0' + digit);
    throw InvalidNumberFormatException(CORVANE_LOC("Corvane::_intr::readDecimalDigits"),
                                       String(buffer, n + 1));
}

} // namespace Corvane::_intr
