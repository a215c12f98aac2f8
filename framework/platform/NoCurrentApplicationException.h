// No application object is registered (or the head of the list has a negative priority).
#pragma once

#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class NoCurrentApplicationException : public Exception
{
public:
    explicit NoCurrentApplicationException(const CodeLocation& location) : Exception(location) {}
    NoCurrentApplicationException(const NoCurrentApplicationException&) = default;
    CORVANE_EXCEPTION_COPIES(NoCurrentApplicationException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
