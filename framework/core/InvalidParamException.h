// A parameter (by number) with an invalid value; the text says what was wrong.
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"

namespace Corvane
{

class InvalidParamException : public Exception
{
public:
    InvalidParamException(const CodeLocation& location, std::uint32_t paramNr, const String& text)
        : Exception(location), m_paramNr(paramNr), m_text(text)
    {
    }
    InvalidParamException(const InvalidParamException& other) = default;
    CORVANE_EXCEPTION_COPIES(InvalidParamException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::uint32_t getParamNr() const { return m_paramNr; }
    [[nodiscard]] const String& getText() const { return m_text; }

private:
    std::uint32_t m_paramNr;
    String m_text;
};

} // namespace Corvane
