// UnpackerException_t: the unzip program ended with a non-zero exit code for an archive.
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"

namespace TrmSetup
{

class UnpackerException_t : public Corvane::Exception
{
public:
    UnpackerException_t(const Corvane::CodeLocation& location, const Corvane::String& archive,
                        std::uint32_t exitCode)
        : Corvane::Exception(location), m_archive(archive), m_exitCode(exitCode)
    {
    }
    UnpackerException_t(const UnpackerException_t&) = default;
    CORVANE_EXCEPTION_COPIES(UnpackerException_t)

    // "Cannot unpack package: '%1' - error: %2" with the archive path and the exit code.
    void message(Corvane::ExceptionMsg& msg) const override;
    [[nodiscard]] const Corvane::String& getArchive() const { return m_archive; }
    [[nodiscard]] std::uint32_t getExitCode() const { return m_exitCode; }

private:
    Corvane::String m_archive;
    std::uint32_t m_exitCode;
};

} // namespace TrmSetup
