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
#include "setup/installer/Installer_t.h"
#include "setup/packages/FolderPath.h"

using namespace Corvane;

namespace TrmSetup
{

const wchar_t* const TrmSetup_t::version = L"1.2.4";
const ConstStringT<wchar_t> TrmSetup_t::stateFileName(L"packages.inf");
const ConstStringT<wchar_t> TrmSetup_t::metapackageLocation(L"\\metapackages\\");

namespace
{

bool isName(ConstStringT<wchar_t> text, const wchar_t* name)
{
    return text.compare(ConstStringT<wchar_t>(name)) == 0;
}

// The items from the iterator's current item to the end.
CmdLineItems remainingItems(CmdLineItems items, const CmdLineIterator& it)
{
    const std::size_t from = it.getIndex() < items.getCount() ? it.getIndex() : items.getCount();
    return CmdLineItems(items.getData() + from, items.getCount() - from);
}

} // namespace

std::int32_t TrmSetup_t::start(CmdLineItems items)
{
    LogObject log(CORVANE_LOC("TrmSetup::TrmSetup_t::start"));
    log.info("Versopm: %1") << version;
    log.info("CommandLine: %1") << hideUrlCredentials(ConstStringT<wchar_t>(GetCommandLineW()));

    String installFolder;
    String sourceList;
    bool beta = false;
    bool progress = false;
    Installer_t::Command command = Installer_t::Command::none;
    bool updateManual = false;
    AutoArrayT<ConstStringT<wchar_t>> names;

    CmdLineIterator it(items, 1);
    while (it.hasItems())
    {
        const CmdLineItem item = it.peek();
        it.next();
        if (item.kind == CmdLineItem::plainText)
        {
            names.add(item.text);
            continue;
        }
        if (item.kind == CmdLineItem::longOption)
        {
            if (isName(item.text, L"set-manual"))
                command = Installer_t::Command::setManual;
            else if (isName(item.text, L"unset-manual"))
                command = Installer_t::Command::unsetManual;
            else if (isName(item.text, L"schedule"))
                command = Installer_t::Command::schedule;
            else if (isName(item.text, L"unschedule"))
                command = Installer_t::Command::unschedule;
            else if (isName(item.text, L"rm"))
            {
                removePath(it.peekText());
                return 0;
            }
            else if (isName(item.text, L"appendLine"))
            {
                const ConstStringT<wchar_t> file = it.peekText();
                const ConstStringT<wchar_t> line = it.peekText();
                return appendLine(file, line);
            }
            continue;
        }
        if (item.text.getLength() != 1)
            continue;
        switch (item.text.getData()[0])
        {
        case L'A':
            return runViaLocalServer(remainingItems(items, it));
        case L'M':
        {
            const ConstStringT<wchar_t> source = it.peekText();
            const ConstStringT<wchar_t> target = it.peekText();
            installFolder = String(source);
            return moveRepository(installFolder.getConstStr(), target);
        }
        case L'P':
            return createIndex(it.peekText());
        case L'R':
            addPathToSourceList(installFolder, remainingItems(items, it));
            return 0;
        case L'S':
            mergeSourceList(installFolder.getConstStr(), it.peekText());
            return 0;
        case L'T':
            installFolder = String(it.peekText());
            break;
        case L'V':
            return printVersion();
        case L'X':
            command = Installer_t::Command::uninstallAll;
            break;
        case L'b':
            beta = true;
            break;
        case L'c':
            command = Installer_t::Command::cleanup;
            break;
        case L'd':
            command = Installer_t::Command::download;
            break;
        case L'f':
            sourceList = String(it.peekText());
            break;
        case L'i':
            if (command == Installer_t::Command::update)
                updateManual = true;
            command = Installer_t::Command::install;
            break;
        case L'p':
            progress = true;
            break;
        case L'r':
            command = Installer_t::Command::reinstall;
            break;
        case L's':
            command = Installer_t::Command::list;
            break;
        case L'u':
            if (command == Installer_t::Command::install)
                updateManual = true;
            else
                command = Installer_t::Command::update;
            break;
        case L'x':
            command = Installer_t::Command::uninstall;
            break;
        default:
            break;
        }
    }

    // Made absolute once, before the lock name is derived from it, so scripts started elsewhere find it.
    installFolder = makeAbsoluteFolder(installFolder);

    RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(1);
    std::optional<ReportState_t> report;
    if (progress)
        installProgressReport(report, output);
    RefCntPtr<ISeqFileHandle> errors = getFileService().openStdFile(2);
    {
        Installer_t installer(beta, installFolder, errors);
        if (!sourceList.isEmpty())
            installer.setSourceListPath(sourceList);
        installer.setUpdateManual(updateManual);
        installer.runCommand(command, names.getArrayRef());
        if (command == Installer_t::Command::download)
            createIndex(installFolder.getConstStr());
    }
    return 0;
}

void TrmSetup_t::onException(const Exception& exception)
{
    {
        // One line: a system message text ends with its own line end, which would make a second one.
        const String message = exception.getMessage();
        std::size_t length = message.getLength();
        while (length > 0 &&
               (message.getData()[length - 1] == L'\r' || message.getData()[length - 1] == L'\n' ||
                message.getData()[length - 1] == L' '))
            --length;
        TextPrinter<> out{SeqFileOutput(getFileService().openStdFile(1))};
        out("!%1\n") << ConstStringT<wchar_t>(message.getData(), length);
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
    holder.reset();
    holder.emplace(output);
}

} // namespace TrmSetup
