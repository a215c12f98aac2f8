// TrmSetup_t: the application object of trmsetup. start reads the command line and runs one command: an
// immediate one at once, or a numbered installer command through an Installer_t it builds for the run.
// The one static object of this class lives in the program's entry file (main/TrmSetupMain.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/App.h"
#include "setup/installer/ReportState_t.h"

namespace Corvane
{
class CmdLineIterator;
}

namespace TrmSetup
{

class Installer_t;

class TrmSetup_t : public Corvane::App
{
public:
    // The project's version (InstallerVersion.h).
    static const wchar_t* const version;
    // "packages.inf": the state file of an installation folder and the index of every source.
    static const Corvane::ConstStringT<wchar_t> stateFileName;

    TrmSetup_t() = default;
    ~TrmSetup_t() noexcept(false) override = default;

    // Reads the options and runs the command they name; returns the exit code.
    std::int32_t start(Corvane::CmdLineItems items) override;
    // "!" and the message on standard output, the long message in the log; the exit code is then -1.
    void onException(const Corvane::Exception& exception) override;

    // Prints the version and a line end on standard output; returns 0.
    std::int32_t printVersion();
    // Replaces the reporter in holder by a new one writing to output.
    static void installProgressReport(std::optional<ReportState_t>& holder,
                                      const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);

    // Immediate commands.
    std::int32_t createIndex(Corvane::ConstStringT<wchar_t> folder);
    std::int32_t runViaLocalServer(Corvane::CmdLineItems items);
    void mergeSourceList(Corvane::ConstStringT<wchar_t> installFolder, Corvane::ConstStringT<wchar_t> file);
    void addPathToSourceList(const Corvane::String& installFolder, Corvane::CmdLineItems paths);
    std::int32_t moveRepository(Corvane::ConstStringT<wchar_t> source, Corvane::ConstStringT<wchar_t> target);
    void removePath(Corvane::ConstStringT<wchar_t> path);
    std::int32_t appendLine(Corvane::ConstStringT<wchar_t> file, Corvane::ConstStringT<wchar_t> line);

private:
    struct Options;
    // Reads the items into options; an immediate command runs at once and its exit code ends start.
    std::optional<std::int32_t> readOptions(Corvane::CmdLineItems items, Options& options);
    std::optional<std::int32_t> readLongOption(Corvane::ConstStringT<wchar_t> name,
                                               Corvane::CmdLineIterator& it, Options& options);
    std::optional<std::int32_t> readShortOption(wchar_t letter, Corvane::CmdLineItems items,
                                                Corvane::CmdLineIterator& it, Options& options);
    // The numbered command, through an installer built for it (and command d's index); returns 0.
    std::int32_t runInstallerCommand(Options& options);
    // After a console control event stopped the run (ConsoleControl_t): with the error that ended the
    // command, saves the state as it is and raises interruptedByException with it as the reason; with none
    // (the command ended by itself) returns. Does nothing when no event came.
    static void endStoppedRun(Installer_t& installer, const Corvane::Exception* error);
};

} // namespace TrmSetup
