// Stands for a caught object that is not a standard exception.
#pragma once

#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class UnknownException : public Exception
{
public:
    explicit UnknownException(const CodeLocation& location) : Exception(location) {}
    UnknownException(const UnknownException& other) = default;
    CORVANE_EXCEPTION_COPIES(UnknownException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
