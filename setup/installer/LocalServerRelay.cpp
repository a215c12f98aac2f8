// The immediate command -A: relays this process's environment and a command line to a TCP server on the
// local host and copies the server's reply to standard output.
#include <cstdio>

#include "framework/core/BufferedStream.h"
#include "framework/core/CopyStream.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/TextPrinter.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/platform/NetworkStreamSource.h"
#include "framework/platform/Process.h"
#include "framework/platform/ProcessContext.h"
#include "framework/platform/UrlCredentials.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsNetService.h"
#include "setup/installer/TrmSetup_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

const char* const relaySite = "TrmSetup::TrmSetup_t::runViaLocalServer";

// The request is lines ended by CR LF and closed by an empty line: an item holding CR or LF would end it
// early or add lines of its own. Refused before anything is sent; the error shows the breaks as \r and \n.
void refuseLineBreaks(CmdLineItems items)
{
    for (std::size_t i = 1; i < items.getCount(); ++i)
    {
        const ConstStringT<wchar_t> item = items.getData()[i];
        bool found = false;
        AutoArrayT<wchar_t, SmallAlloc<256>> shown;
        for (const wchar_t c : item)
        {
            found = found || c == L'\r' || c == L'\n';
            if (c == L'\r')
                shown.append(L"\\r", 2);
            else if (c == L'\n')
                shown.append(L"\\n", 2);
            else
                shown.add(c);
        }
        if (found)
            throw InvalidParamException(
                CORVANE_LOC(relaySite), static_cast<std::uint32_t>(i + 1),
                hideUrlCredentials(ConstStringT<wchar_t>(shown.getData(), shown.getCount())));
    }
}

ConstStringT<wchar_t> takeItem(CmdLineItems items, std::size_t index)
{
    if (index >= items.getCount())
        throwIteratorNoMoreItems(CORVANE_LOC(relaySite), typeid(ConstStringT<wchar_t>));
    return items.getData()[index];
}

// The error's text on one line of standard error (a system message text brings its own line end).
void writeErrorLine(const char* text)
{
    for (const char* c = text; *c != 0; ++c)
        if (*c != '\r' && *c != '\n')
            std::fputc(*c, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

std::int32_t TrmSetup_t::runViaLocalServer(CmdLineItems items)
{
    try
    {
        const RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(1);
        const StringCore<char> port = String(takeItem(items, 0)).getUtf8();
        refuseLineBreaks(items);

        INetworkServicesIP& services = WindowsNetService::getInstance().getIfc<INetworkServicesIP>();
        const NetworkAddress address(services.getLocalHostText(familyAny), port.getConstStr());
        NetworkStreamSource source(1, -1, -1, sourceConnect, address);
        source.hasItems();
        BufferedStream connection(RefCntPtr<ISeqFileHandle>(source.getNext()));

        ProcessContext::Buffer commandLine;
        appendCommandLineArg(commandLine, takeItem(items, 1), false);
        for (std::size_t i = 2; i < items.getCount(); ++i)
        {
            commandLine.add(L' ');
            appendCommandLineArg(commandLine, items.getData()[i], false);
        }
        {
            TextPrinter<> request{connection.getOutput()};
            const Process::Environment environment = Process::getEnv();
            Process::Environment::Iterator it = environment.getFwIter();
            while (it.hasItems())
            {
                const Process::Environment::Pair& entry = it.getNext();
                request("set %1=%2\n") << entry.key << entry.value;
            }
            request("%1\n\n") << ConstStringT<wchar_t>(commandLine.getData(), commandLine.getCount());
        }

        unsigned char scratch[copyStreamChunk];
        copyStream(*output, *connection.getInput().getHandle(), scratch);
        return 0;
    }
    catch (const std::exception& error)
    {
        writeErrorLine(error.what());
        return 1;
    }
}

} // namespace TrmSetup
