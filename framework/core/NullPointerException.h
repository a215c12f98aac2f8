// A null pointer where an object or a text was needed.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

class NullPointerException : public PointerException
{
public:
    explicit NullPointerException(const CodeLocation& location) : Exception(location) {}
    NullPointerException(const NullPointerException& other) = default;
    CORVANE_EXCEPTION_COPIES(NullPointerException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
