// The immediate command -A: relays this process's environment and a command line to a TCP server on the
// local host and copies the server's reply to standard output.
#include <cstdio>

#include "framework/core/BufferedStream.h"
#include "framework/core/CopyStream.h"
#include "framework/core/ErrorMessageException.h"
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

using ShownText = AutoArrayT<wchar_t, SmallAlloc<256>>;

bool hasLineBreak(ConstStringT<wchar_t> text)
{
    for (const wchar_t c : text)
        if (c == L'\r' || c == L'\n')
            return true;
    return false;
}

// The text with CR and LF shown as \r and \n.
ConstStringT<wchar_t> showLineBreaks(ConstStringT<wchar_t> text, ShownText& shown)
{
    for (const wchar_t c : text)
    {
        if (c == L'\r')
            shown.append(L"\\r", 2);
        else if (c == L'\n')
            shown.append(L"\\n", 2);
        else
            shown.add(c);
    }
    return ConstStringT<wchar_t>(shown.getData(), shown.getCount());
}

// The request is lines ended by CR LF and closed by an empty line: an item holding CR or LF would end it
// early or add lines of its own. Refused before anything is sent; the error shows the breaks as \r and \n.
void refuseLineBreaks(CmdLineItems items)
{
    for (std::size_t i = 1; i < items.getCount(); ++i)
    {
        ShownText shown;
        if (hasLineBreak(items.getData()[i]))
            throw InvalidParamException(CORVANE_LOC(relaySite), static_cast<std::uint32_t>(i + 1),
                                        hideUrlCredentials(showLineBreaks(items.getData()[i], shown)));
    }
}

// The same holds for the environment lines: a variable whose name or value holds CR or LF is refused, the
// error naming the variable (its value is not shown).
void refuseLineBreaks(const Process::Environment& environment)
{
    Process::Environment::Iterator it = environment.getFwIter();
    while (it.hasItems())
    {
        const Process::Environment::Pair& entry = it.getNext();
        if (!hasLineBreak(entry.key.getConstStr()) && !hasLineBreak(entry.value.getConstStr()))
            continue;
        ShownText name;
        throw ErrorMessageException(CORVANE_LOC(relaySite),
                                    String(L"Environment variable '" +
                                           showLineBreaks(entry.key.getConstStr(), name) +
                                           L"' holds a line break"));
    }
}

// The port: 1 to 65535 in plain decimal digits. The resolver would also take a sign, blanks, a service
// name or a number beyond 65535 (cut to its low 16 bits).
StringCore<char> portText(ConstStringT<wchar_t> item)
{
    std::uint32_t port = 0;
    bool plain = item.getLength() != 0;
    for (const wchar_t c : item)
    {
        plain = plain && c >= L'0' && c <= L'9';
        port = plain && port <= 65535 ? port * 10 + static_cast<std::uint32_t>(c - L'0') : 65536;
    }
    if (!plain || port == 0 || port > 65535)
        throw InvalidParamException(CORVANE_LOC(relaySite), 1, hideUrlCredentials(item));
    return String(item).getUtf8();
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
        const StringCore<char> port = portText(takeItem(items, 0));
        refuseLineBreaks(items);
        const Process::Environment environment = Process::getEnv();
        refuseLineBreaks(environment);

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
