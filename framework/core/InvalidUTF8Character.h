// A byte that breaks a UTF-8 sequence (0 when the input ends inside one).
#pragma once

#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class InvalidUTF8Character : public Exception
{
public:
    InvalidUTF8Character(const CodeLocation& location, unsigned char byte) : Exception(location), m_byte(byte)
    {
    }
    InvalidUTF8Character(const InvalidUTF8Character& other) = default;
    CORVANE_EXCEPTION_COPIES(InvalidUTF8Character)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] unsigned char getByte() const { return m_byte; }

private:
    unsigned char m_byte;
};

} // namespace Corvane
