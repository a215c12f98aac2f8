// A child program could not be started: the system's error number and the command line as passed
// (URL credentials hidden).
#pragma once

#include <cstdint>

#include "framework/core/ErrNoException.h"
#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"

namespace Corvane
{

class UnableToStartProcessException : public ErrNoWithDescException
{
public:
    UnableToStartProcessException(const CodeLocation& location, std::uint32_t errorNr,
                                  const String& commandLine);
    UnableToStartProcessException(const UnableToStartProcessException& other) = default;
    CORVANE_EXCEPTION_COPIES(UnableToStartProcessException)

    // "Unable to start process '%1' " with the command line, then the error-number text.
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getCommandLine() const { return getDescription(); }
};

} // namespace Corvane
