// A failed system call: the system's error number, rendered with the system's own text for it.
// ErrNoWithDescException adds a description of the object concerned.
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

// Stores just the number; the system's text is looked up each time a message is composed.
class ErrNoException : public SystemException
{
public:
    // Exception is a virtual base, so the most derived class constructs it and has to pass the
    // location itself.
    ErrNoException(const CodeLocation& location, std::uint32_t errorNr)
        : Exception(location), SystemException(location), m_errorNr(errorNr)
    {
    }
    ErrNoException(const ErrNoException& other) = default;
    CORVANE_EXCEPTION_COPIES(ErrNoException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::uint32_t getErrorNr() const { return m_errorNr; }

private:
    // Kept unsigned but shown as a signed 32-bit number: 4294967295 appears as -1.
    std::uint32_t m_errorNr;
};

class ErrNoWithDescException : public ErrNoException
{
public:
    // The location given to Exception here is the one that counts; the initializer for it inside
    // ErrNoException is skipped when this class is the complete object.
    ErrNoWithDescException(const CodeLocation& location, std::uint32_t errorNr, const String& description)
        : Exception(location), ErrNoException(location, errorNr), m_description(description)
    {
    }
    ErrNoWithDescException(const ErrNoWithDescException& other) = default;
    CORVANE_EXCEPTION_COPIES(ErrNoWithDescException)

    void message(ExceptionMsg& msg) const override;
    // The reference is valid as long as this exception lives.
    [[nodiscard]] const String& getDescription() const { return m_description; }

private:
    String m_description;
};

} // namespace Corvane
