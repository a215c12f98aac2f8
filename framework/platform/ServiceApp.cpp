/*
 * Runs one program either as a service or as the client that commands it. start derives the
 * instance name from a file path and dispatch chooses the role: start and run enter serviceLoop,
 * while other operations attach to the running instance. Commands travel through postMessage as
 * one block of bytes, which handleRequest parses and passes to onMessage. The reply is a 4-byte
 * code followed by text, which the client copies to its output.
 */
#include "framework/platform/ServiceApp.h"

#include <windows.h>

#include <cstring>
#include <memory>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/SeqOutputBuffer.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextParser.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/WindowsFileService.h"

namespace Corvane
{

namespace
{

bool equals(ConstStringT<char> text, const char* word)
{
    // The comparison is exact, including case. The test for zero length keeps memcmp away from the
    // data pointer of an empty text.
    const std::size_t n = std::strlen(word);
    return text.getLength() == n && (n == 0 || std::memcmp(text.getData(), word, n) == 0);
}

// The request a client sends: the argument count, then the command and each argument as UTF-8 text
// with a zero byte after it. Raises WriteIteratorNoSpace beyond requestBufferSize bytes.
class RequestWriter
{
public:
    RequestWriter() : buffer(new unsigned char[ServiceApp::requestBufferSize]) {}

    void add(const void* bytes, std::size_t count)
    {
        // Compared with the room left rather than by adding to used, so a huge count cannot
        // overflow the check; used never exceeds requestBufferSize.
        if (count > ServiceApp::requestBufferSize - used)
            throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::ServiceApp::postMessage"), typeid(char));
        if (count != 0)
            std::memcpy(buffer.get() + used, bytes, count);
        used += count;
    }
    void addText(ConstStringT<char> text)
    {
        static const unsigned char zero = 0;
        add(text.getData(), text.getLength());
        // The zero is the only separator, so a text must not contain one itself: the reader would
        // end the text there.
        add(&zero, 1);
    }

    [[nodiscard]] const unsigned char* getData() const { return buffer.get(); }
    [[nodiscard]] std::size_t getSize() const { return used; }

private:
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t used = 0;
};

// A request read back in the service, from a private copy of its bytes (the requester can still write
// to the shared block). False for a request that is cut or malformed.
struct ParsedRequest
{
    // Both members own their text, so they stay valid after the parsed bytes are freed or
    // overwritten.
    AutoArrayT<char> command;
    AutoArrayT<String> arguments;

    bool parse(const unsigned char* bytes, std::size_t size)
    {
        if (size == 0 || bytes[0] > ServiceApp::maxArguments)
            return false;
        // Position 0 holds the argument count. For "stop" without arguments the request has 6
        // bytes: the count 0, four letters and a zero; nextText moves position from 1 to 6, which
        // equals size.
        std::size_t position = 1;
        ConstStringT<char> text;
        if (!nextText(bytes, size, position, text))
            return false;
        command.append(text.getData(), text.getLength());
        for (unsigned int i = 0; i < bytes[0]; ++i)
        {
            if (!nextText(bytes, size, position, text))
                return false;
            try
            {
                arguments.add(String(text.getData(), text.getLength()));
            }
            catch (const Exception&)
            {
                return false; // not UTF-8
            }
        }
        // Bytes left over after the announced number of arguments make the request malformed.
        return position == size;
    }

private:
    static bool nextText(const unsigned char* bytes, std::size_t size, std::size_t& position,
                         ConstStringT<char>& text)
    {
        // position is at most size here, as it only ever moves just past a zero that was found. At
        // the very end the search covers 0 bytes and fails, so a missing text is refused.
        const void* zero = std::memchr(bytes + position, 0, size - position);
        if (zero == nullptr)
            return false;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes) - position;
        text = ConstStringT<char>(reinterpret_cast<const char*>(bytes + position), length);
        position += length + 1;
        return true;
    }
};

AutoArrayT<String> toStrings(CmdLineItems items)
{
    AutoArrayT<String> strings;
    for (std::size_t i = 0; i < items.getCount(); ++i)
        strings.add(String(items.getData()[i]));
    return strings;
}

} // namespace

// Gives the same name for different spellings of one file's path: the path is made absolute,
// expanded to long names, put in upper case and hashed. Client and service must derive it the same
// way to find each other.
String ServiceApp::instanceName(ConstStringT<wchar_t> instanceFile)
{
    const String file(instanceFile);
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        // On success the result is the length without the terminator; when the buffer is too small
        // it is the size needed with it. A path of 300 characters first gives 301, then fits on
        // the second round and gives 300.
        const DWORD n = GetFullPathNameW(file.cStr(), static_cast<DWORD>(path.size()), path.data(), nullptr);
        if (n == 0)
        {
            // Without a full path the name is hashed as it was given.
            path.assign(file.getData() != nullptr ? file.getData() : L"", file.getLength());
            break;
        }
        if (n < path.size())
        {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    // An existing file's short names give way to the long ones.
    std::wstring longPath(path.size() + MAX_PATH, L'\0');
    // This gives 0 for a path that does not exist, and the path from the step before is then kept.
    const DWORD n = GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (n != 0 && n < longPath.size())
        path.assign(longPath.data(), n);
    for (wchar_t& c : path)
        c = asciiUpper(c);
    const std::wstring digest = md5HexW(path.data(), path.size() * sizeof(wchar_t));
    return String(digest.data(), digest.size());
}

std::int32_t ServiceApp::start(CmdLineItems items)
{
    if (items.getCount() < 3)
    {
        onCommandLineError();
        // Reached only if onCommandLineError returns; the one here throws.
        return -1;
    }
    programPath = items.getData()[0];
    const ConstStringT<wchar_t> file = items.getData()[1];
    const String instanceFile = file.compare(ConstStringT<wchar_t>(L"default", 7)) == 0
                                    ? defaultInstanceFile(programPath)
                                    : String(file);
    instance.setName(instanceName(instanceFile.getConstStr()));
    const StringCore<char> operation = String(items.getData()[2]).getUtf8();
    const RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(2);
    // The first three items are the program, the instance file and the operation. Four items such
    // as program, default, wait and 500 leave one argument, 500.
    return dispatch(operation.getConstStr(), CmdLineItems(items.getData() + 3, items.getCount() - 3),
                    *output);
}

void ServiceApp::onCommandLineError()
{
    throw ErrorMessageException(
        CORVANE_LOC("Corvane::ServiceApp::onCommandLineError"),
        String(L"Error in command line. Need two parameters. Instance file and operation "
               L"name"));
}

bool ServiceApp::onIdle(std::uint32_t)
{
    // True would make serviceLoop call again with the next counter value; false lets it block
    // until a request comes.
    return false;
}

void ServiceApp::onServiceException(const Exception& exception)
{
    // A daemon has no standard error; writing there would open a console.
    if (instance.isDaemon())
        return;
    LogObject log(CORVANE_LOC("Corvane::ServiceApp::onServiceException"));
    log.error("%1") << exception.getMessage();
}

void ServiceApp::onOperationUnknown(ConstStringT<char> operation)
{
    throw ErrorMessageException(CORVANE_LOC("Corvane::ServiceApp::onOperationUnknown"),
                                String(String(L"Error in command line: '") +
                                       String(operation.getData(), operation.getLength()) +
                                       L"'. Operation is unknown"));
}

String ServiceApp::defaultInstanceFile(ConstStringT<wchar_t> path)
{
    // The path from the command line is only the fallback for an empty program path.
    const ConstStringT<wchar_t> own = getProgramPath();
    return String(own.getLength() != 0 ? own : path);
}

std::int32_t ServiceApp::dispatch(ConstStringT<char> operation, CmdLineItems arguments,
                                  ISeqFileHandle& output)
{
    if (equals(operation, "start"))
        return startService(true);
    if (equals(operation, "run"))
        return startService(false);
    if (equals(operation, "stop"))
        return stopService(arguments, output);
    if (equals(operation, "restart"))
    {
        // A service that is not running counts as stopped, so the restart goes on. A nonzero code
        // from the stop is returned instead, and nothing is started.
        try
        {
            const std::int32_t code = stopService(arguments, output);
            if (code != 0)
                return code;
        }
        catch (const ProgInstance::NotRunningException&)
        {
        }
        return startService(true);
    }
    if (equals(operation, "wait"))
        return waitForService(arguments);
    if (operation.getLength() == 0)
    {
        // An empty operation is settled here and never sent to a service; other unknown names are
        // left for the service to judge.
        onOperationUnknown(operation);
        return unknownCommand;
    }
    attach();
    return postMessage(operation, arguments, output);
}

std::int32_t ServiceApp::startService(bool daemon)
{
    instance.create();
    // onStop posts its wake-up to this window, so it is set before the loop can handle a request.
    serviceWindow = instance.getWindow();
    stopRequested = false;
    if (daemon)
        instance.enterDaemonMode();
    return serviceLoop();
}

void ServiceApp::attach()
{
    // A program's own dispatch may have attached already; a second look-up could find another instance.
    if (instance.getWindow() == nullptr)
        instance.open();
}

std::int32_t ServiceApp::stopService(CmdLineItems arguments, ISeqFileHandle& output)
{
    attach();
    try
    {
        // The request and the wait for the end can both time out, and either case leads to
        // endService. A nonzero code is returned without waiting.
        const std::int32_t code = postMessage(ConstStringT<char>("stop", 4), arguments, output);
        if (code != 0)
            return code;
        instance.waitForTerminate(timeout);
    }
    catch (const ProgInstance::TimeoutException&)
    {
        endService();
    }
    return 0;
}

void ServiceApp::endService()
{
    // A service that does not answer or end in time is ended.
    try
    {
        instance.terminate();
    }
    catch (const ErrNoException&)
    {
        // Ending a process that has just ended by itself fails.
        try
        {
            // A wait of zero time only checks whether the process is already gone.
            instance.waitForTerminate(0);
            return;
        }
        catch (const ProgInstance::TimeoutException&)
        {
        }
        // The inner handler is finished by now, so this passes on the error of terminate, not the
        // timeout.
        throw;
    }
    // A timeout here is not caught by stopService, because endService runs inside its handler; a
    // restart then ends with the exception instead of starting a second service.
    instance.waitForTerminate(timeout);
}

std::int32_t ServiceApp::waitForService(CmdLineItems arguments)
{
    attach();
    // This value stays when the argument is missing or does not match the pattern.
    std::int32_t ms = -1;
    if (arguments.getCount() != 0)
    {
        TextParser<wchar_t, SmallAlloc<256>> parser;
        if (parser(ConstStringT<wchar_t>(L" %u1 ", 5), arguments.getData()[0]))
            ms = static_cast<std::int32_t>(parser.getUnsigned(parser[1]));
    }
    try
    {
        // A timeout is swallowed, so the result is 0 whether or not the service ended; callers
        // cannot tell the two apart.
        instance.waitForTerminate(ms);
    }
    catch (const ProgInstance::TimeoutException&)
    {
    }
    return 0;
}

std::int32_t ServiceApp::postMessage(ConstStringT<char> command, CmdLineItems arguments,
                                     ISeqFileHandle& output)
{
    // The owner of the instance is the service itself, so the command is handled directly instead
    // of being sent to its own loop.
    if (instance.imOwner())
    {
        const AutoArrayT<String> strings = toStrings(arguments);
        return onMessage(command, ArrayRef<const String>(strings.getData(), strings.getCount()), output);
    }
    // The count is sent in a single byte, and the parser refuses a count above the same limit.
    if (arguments.getCount() > maxArguments)
    {
        onCommandLineError();
        return unknownCommand;
    }

    RequestWriter request;
    const unsigned char count = static_cast<unsigned char>(arguments.getCount());
    request.add(&count, 1);
    request.addText(command);
    for (std::size_t i = 0; i < arguments.getCount(); ++i)
    {
        const StringCore<char> text = String(arguments.getData()[i]).getUtf8();
        request.addText(text.getConstStr());
    }

    const std::uint32_t capacity = instance.replyCapacity();
    const std::unique_ptr<unsigned char[]> reply(new unsigned char[capacity]);
    const std::uint32_t size = instance.request(
        request.getData(), static_cast<std::uint32_t>(request.getSize()), reply.get(), capacity, timeout);
    if (size < 4)
        throw ErrorMessageException(CORVANE_LOC("Corvane::ServiceApp::postMessage"),
                                    String(L"Invalid reply"));
    std::int32_t code;
    std::memcpy(&code, reply.get(), 4);
    // The text is what follows the code: a reply of 10 bytes holds 6 bytes of text. Writing less
    // than that is an error, so output is not cut silently.
    if (writeFully(reply.get() + 4, output, size - 4) != size - 4)
        throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::ServiceApp::postMessage"), typeid(unsigned char));
    return code;
}

std::int32_t ServiceApp::serviceLoop()
{
    timeout = -1;
    for (;;)
    {
        // Reset on each round, so that the handler below can tell a failed request from a failure
        // in onIdle or in the wait.
        unsigned char* data = nullptr;
        try
        {
            // Idle work runs only while no request is pending, and its counter starts again at 0
            // after every wait.
            for (std::uint32_t counter = 0; !instance.anyRequest() && onIdle(counter); ++counter)
            {
            }
            data = static_cast<unsigned char*>(instance.waitForRequest(-1));
            if (data == nullptr)
            {
                // The wait came back without a request. It ends the loop only if onStop has set
                // the flag; otherwise the loop waits again.
                if (stopRequested)
                    break;
                continue;
            }
            if (handleRequest(data))
                break;
        }
        catch (const Exception& exception)
        {
            onServiceException(exception);
            // A request whose handling failed is answered, so that the next wait does not hand it out again.
            if (data != nullptr && instance.hasRequest())
                answer(data, failedCommand);
        }
    }
    return 0;
}

bool ServiceApp::handleRequest(unsigned char* data)
{
    const std::uint32_t size = instance.requestSize();
    ParsedRequest parsed;
    // Checked before the copy is made, so a size beyond the limit costs no allocation.
    if (size > requestBufferSize)
    {
        answer(data, unknownCommand);
        return false;
    }
    {
        // Parsed from a private copy: the requester can still write to the shared block.
        const std::unique_ptr<unsigned char[]> copy(new unsigned char[size + 1]);
        std::memcpy(copy.get(), data, size);
        if (!parsed.parse(copy.get(), size))
        {
            answer(data, unknownCommand);
            return false;
        }
    }
    const ConstStringT<char> command(parsed.command.getData(), parsed.command.getCount());

    // The reply is written in place: the code in the first 4 bytes, the text after it.
    const std::uint32_t capacity = instance.replyCapacity();
    // From here on the reply may overwrite the request in the shared block, which is possible
    // because parsed holds its own copies. The first 4 bytes stay reserved for the code, known
    // only after onMessage returns.
    SeqOutputBuffer text(data + 4, capacity > 4 ? capacity - 4 : 0);
    text.setEmbedded();
    const std::int32_t code = onMessage(
        command, ArrayRef<const String>(parsed.arguments.getData(), parsed.arguments.getCount()), text);
    std::memcpy(data, &code, 4);
    instance.sendReply(static_cast<std::uint32_t>(4 + text.getWritten()));
    // The stop command ends the loop whatever code onMessage gave, and only after the reply has
    // gone out, so the client gets its answer.
    return equals(command, "stop");
}

void ServiceApp::answer(unsigned char* data, std::int32_t code)
{
    std::memcpy(data, &code, 4);
    // The size covers the code alone, so the client finds an empty text.
    instance.sendReply(4);
}

std::int32_t ServiceApp::onMessage(ConstStringT<char> command, ArrayRef<const String> arguments,
                                   ISeqFileHandle& output)
{
    if (equals(command, "stop"))
    {
        onStop();
        return 0;
    }
    // A service that receives this is already running, so there is nothing to do.
    if (equals(command, "start"))
        return 0;
    // Both are passed through onMessage again as start, so the three commands share one answer.
    if (equals(command, "restart") || equals(command, "run"))
        return onMessage(ConstStringT<char>("start", 5), arguments, output);
    return unknownCommand;
}

void ServiceApp::onStop()
{
    // The flag is set before the message is posted, so the loop finds it set when the message
    // interrupts its wait.
    stopRequested = true;
    PostMessageW(static_cast<HWND>(serviceWindow), ProgInstance::interruptMessage, 0, 0);
}

} // namespace Corvane
