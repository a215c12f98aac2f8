/*
 * Turns a command line into one run of the program. The items are read from left to right into an
 * Options record; an immediate command runs as soon as it is met, sees only what earlier options
 * have set, and ends the run with its exit code. Otherwise the collected options drive a single
 * Installer_t, with a progress reporter if requested and a console control object around it. When
 * the command ends, normally or by an exception, endStoppedRun settles whether a console event
 * stopped it. onException writes an error to standard output and to the log.
 */
#include "setup/installer/TrmSetup_t.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"
#include "framework/core/Exception.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/TextConsole.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/CmdLineIterator.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/UrlCredentials.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/ConsoleControl_t.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/packages/FolderPath.h"
#include "setup/packages/InstallerVersion.h"
#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

const wchar_t* const TrmSetup_t::version = installerVersionText;
const ConstStringT<wchar_t> TrmSetup_t::stateFileName(L"packages.inf");

namespace
{

bool isName(ConstStringT<wchar_t> text, const wchar_t* name)
{
    return text.compare(ConstStringT<wchar_t>(name)) == 0;
}

// The items from the iterator's current item to the end.
CmdLineItems remainingItems(CmdLineItems items, const CmdLineIterator& it)
{
    // Clamped because the count below is unsigned: with 4 items and index 4 the result is empty,
    // while an index of 5 would otherwise make 4 - 5 wrap to a huge count.
    const std::size_t from = it.getIndex() < items.getCount() ? it.getIndex() : items.getCount();
    return CmdLineItems(items.getData() + from, items.getCount() - from);
}

} // namespace

// What the command line asks for when no immediate command ends the run.
struct TrmSetup_t::Options
{
    String installFolder;
    String sourceList;
    bool beta = false;
    bool progress = false;
    // Each command option overwrites this, so the last one wins, apart from the pairing of i and
    // u. With no command option the installer is still run, with none.
    Installer_t::Command command = Installer_t::Command::none;
    bool updateManual = false;
    AutoArrayT<ConstStringT<wchar_t>> names;
};

std::int32_t TrmSetup_t::start(CmdLineItems items)
{
    LogObject log(CORVANE_LOC("TrmSetup::TrmSetup_t::start"));
    log.info("Versopm: %1") << version;
    // URLs on the command line can carry credentials, so they are hidden before the text reaches
    // the log.
    log.info("CommandLine: %1") << hideUrlCredentials(ConstStringT<wchar_t>(GetCommandLineW()));

    Options options;
    if (const std::optional<std::int32_t> exitCode = readOptions(items, options))
        return *exitCode;
    return runInstallerCommand(options);
}

std::optional<std::int32_t> TrmSetup_t::readOptions(CmdLineItems items, Options& options)
{
    // Starts at 1 because item 0 is the program's name.
    CmdLineIterator it(items, 1);
    while (it.hasItems())
    {
        const CmdLineItem item = it.peek();
        // Moved on before the option is handled, so that its handler finds the option's own
        // arguments at the iterator.
        it.next();
        std::optional<std::int32_t> exitCode;
        // Plain items are collected as names wherever they stand. An unknown option, or a short
        // one whose text is not exactly one character, is ignored without an error.
        if (item.kind == CmdLineItem::plainText)
            options.names.add(item.text);
        else if (item.kind == CmdLineItem::longOption)
            exitCode = readLongOption(item.text, it, options);
        else if (item.text.getLength() == 1)
            exitCode = readShortOption(item.text.getData()[0], items, it, options);
        // Items after an immediate command are not read as options: in "-V -i" the i has no
        // effect.
        if (exitCode)
            return exitCode;
    }
    return std::nullopt;
}

// Either records a command for later and returns nullopt, or runs an immediate one and returns its
// exit code, which stops the reading.
std::optional<std::int32_t> TrmSetup_t::readLongOption(ConstStringT<wchar_t> name, CmdLineIterator& it,
                                                       Options& options)
{
    if (isName(name, L"set-manual"))
        options.command = Installer_t::Command::setManual;
    else if (isName(name, L"unset-manual"))
        options.command = Installer_t::Command::unsetManual;
    else if (isName(name, L"schedule"))
        options.command = Installer_t::Command::schedule;
    else if (isName(name, L"unschedule"))
        options.command = Installer_t::Command::unschedule;
    else if (isName(name, L"rm"))
    {
        removePath(it.peekText());
        return 0;
    }
    else if (isName(name, L"appendLine"))
    {
        // Two statements, because C++ does not fix the order in which call arguments are evaluated
        // and the file has to be taken before the line.
        const ConstStringT<wchar_t> file = it.peekText();
        const ConstStringT<wchar_t> line = it.peekText();
        return appendLine(file, line);
    }
    return std::nullopt;
}

std::optional<std::int32_t> TrmSetup_t::readShortOption(wchar_t letter, CmdLineItems items,
                                                        CmdLineIterator& it, Options& options)
{
    switch (letter)
    {
    case L'A':
        return runViaLocalServer(remainingItems(items, it));
    case L'M':
    {
        const ConstStringT<wchar_t> source = it.peekText();
        const ConstStringT<wchar_t> target = it.peekText();
        options.installFolder = String(source);
        return moveRepository(options.installFolder.getConstStr(), target);
    }
    case L'P':
        return createIndex(it.peekText());
    // Uses the folder known at this point, so T has to come before R, and likewise before S;
    // otherwise the folder is still empty. All the remaining items are taken as paths, even those
    // that look like options.
    case L'R':
        addPathToSourceList(options.installFolder, remainingItems(items, it));
        return 0;
    case L'S':
        mergeSourceList(options.installFolder.getConstStr(), it.peekText());
        return 0;
    case L'T':
        options.installFolder = String(it.peekText());
        break;
    case L'V':
        return printVersion();
    case L'X':
        options.command = Installer_t::Command::uninstallAll;
        break;
    case L'b':
        options.beta = true;
        break;
    case L'c':
        options.command = Installer_t::Command::cleanup;
        break;
    case L'd':
        options.command = Installer_t::Command::download;
        break;
    case L'f':
        options.sourceList = String(it.peekText());
        break;
    case L'i':
        // i and u together mean install with updateManual, in either order. For "-u -i", i finds
        // update, sets the flag and changes the command to install; for "-i -u", u finds install,
        // sets the flag and leaves the command alone.
        if (options.command == Installer_t::Command::update)
            options.updateManual = true;
        options.command = Installer_t::Command::install;
        break;
    case L'p':
        options.progress = true;
        break;
    case L'r':
        options.command = Installer_t::Command::reinstall;
        break;
    case L's':
        options.command = Installer_t::Command::list;
        break;
    case L'u':
        if (options.command == Installer_t::Command::install)
            options.updateManual = true;
        else
            options.command = Installer_t::Command::update;
        break;
    case L'x':
        options.command = Installer_t::Command::uninstall;
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::int32_t TrmSetup_t::runInstallerCommand(Options& options)
{
    // Made absolute once, before the lock name is derived from it, so scripts started elsewhere find it.
    options.installFolder = makeAbsoluteFolder(options.installFolder);

    RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(1);
    // Declared before the installer so that it outlives it: locals are destroyed in reverse order,
    // and the monitor has to exist while the command reports.
    std::optional<ReportState_t> report;
    if (options.progress)
        installProgressReport(report, output);
    RefCntPtr<ISeqFileHandle> errors = getFileService().openStdFile(2);
    // Also built before the installer and destroyed after it, so it covers the installer's whole
    // life, its destructor included.
    const ConsoleControl_t control;
    {
        Installer_t installer(options.beta, options.installFolder, errors);
        if (!options.sourceList.isEmpty())
            installer.setSourceListPath(options.sourceList);
        installer.setUpdateManual(options.updateManual);
        try
        {
            installer.runCommand(options.command, options.names.getArrayRef());
        }
        catch (const Exception& error)
        {
            // When a console event stopped the run, this raises its own exception in place of the
            // command's; otherwise it returns and the original error is raised again unchanged.
            endStoppedRun(installer, &error);
            throw;
        }
        // Checked after success too, since an event may have come while the command was finishing.
        // If the handler is already ending the process, the call does not return and no index is
        // written.
        endStoppedRun(installer, nullptr);
        // The index is made after the download has succeeded, from the folder made absolute above.
        if (options.command == Installer_t::Command::download)
            createIndex(options.installFolder.getConstStr());
    }
    return 0;
}

void TrmSetup_t::endStoppedRun(Installer_t& installer, const Exception* error)
{
    // Null means that no console event came, so the caller goes on as if this had not been called.
    const wchar_t* const reason = ConsoleControl_t::stopReason();
    if (reason == nullptr)
        return;
    // The handler is ending the process already: nothing more happens here.
    if (!ConsoleControl_t::claimExit())
        Sleep(INFINITE);
    // A command that ended by itself has saved what it did.
    if (error == nullptr)
        return;
    // The running child and what it started have ended; the state is saved as it is.
    if (installer.isLoaded())
        installer.saveLocal();
    // Raised after the save, so an error from saveLocal would leave in its place. The command's
    // own error is attached as the detail.
    throw interruptedByException(CORVANE_LOC("TrmSetup::TrmSetup_t::runInstallerCommand"), String(reason))
        << *error;
}

void TrmSetup_t::onException(const Exception& exception)
{
    {
        // The inner block destroys the printer before the log is opened, so the two outputs do not
        // overlap.
        TextPrinter<> out{SeqFileOutput(getFileService().openStdFile(1))};
        out("!%1\n") << messageLine(exception.getMessage());
    }
    LogObject log(CORVANE_LOC("TrmSetup::TrmSetup_t::onException"));
    log.fatal("Fatal error: %1") << exception.getLongMessage();
}

std::int32_t TrmSetup_t::printVersion()
{
    TextConsole console;
    const StringCore<char> text = StringCore<char>::encodeUtf8(nullptr, ConstStringT<wchar_t>(version));
    console.getOutput()() << text.cStr();
    return 0;
}

void TrmSetup_t::installProgressReport(std::optional<ReportState_t>& holder,
                                       const RefCntPtr<ISeqFileHandle>& output)
{
    // The old reporter goes before the new one is built, because each is the thread's monitor
    // while it exists.
    holder.reset();
    holder.emplace(output);
}

} // namespace TrmSetup
