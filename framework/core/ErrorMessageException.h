// General error whose whole message is a free text. The exception shares the text's buffer.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"

namespace Corvane
{

class ErrorMessageException : public virtual Exception
{
public:
    ErrorMessageException(const CodeLocation& location, const String& text);
    ErrorMessageException(const ErrorMessageException& other) = default;
    CORVANE_EXCEPTION_COPIES(ErrorMessageException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getText() const { return m_text; }

private:
    String m_text;
};

} // namespace Corvane
