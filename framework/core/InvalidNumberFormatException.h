// A text that does not convert to a number; the message is the offending text.
#pragma once

#include "framework/core/ErrorMessageException.h"

namespace Corvane
{

class InvalidNumberFormatException : public ErrorMessageException
{
public:
    InvalidNumberFormatException(const CodeLocation& location, const String& text)
        : Exception(location), ErrorMessageException(location, text)
    {
    }
    InvalidNumberFormatException(const InvalidNumberFormatException& other) = default;
    CORVANE_EXCEPTION_COPIES(InvalidNumberFormatException)
};

} // namespace Corvane
