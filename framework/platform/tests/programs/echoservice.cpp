// Test program: a service that answers the commands
//   echo ARGS...        writes each argument on a line of its own; the code is the number of requests so far
//   sleep MS [EVENT]    sets the named event when given, then sleeps MS milliseconds; code 0
//   fill N              writes N bytes "x"; code 0
// (a number that is none raises)
// and leaves every other command to the default handler. ECHOSERVICE_TIMEOUT sets the client time-out in
// milliseconds; "wait" sets the named event ECHOSERVICE_ATTACHED once it has found the service. An error
// that ends the program is printed as "!<message>" on standard output. With ECHOSERVICE_HOLD set, the
// detached copy of "start" sets the event named by it and "-held", then waits for the event itself before it
// takes the instance over.
#include <windows.h>

#include <string>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/platform/ServiceApp.h"

namespace
{

void writeAll(Corvane::ISeqFileHandle& output, const std::string& bytes)
{
    if (Corvane::writeFully(bytes.data(), output, bytes.size()) != bytes.size())
        Corvane::throwWriteIteratorNoSpace(CORVANE_LOC("EchoService::writeAll"), typeid(char));
}

std::uint32_t number(const Corvane::String& text)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text.getData()[i];
        if (c < L'0' || c > L'9')
            throw Corvane::ErrorMessageException(CORVANE_LOC("EchoService::number"), text);
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return value;
}

bool is(Corvane::ConstStringT<char> command, const char* word)
{
    return std::string(command.getData(), command.getLength()) == word;
}

class EchoService : public Corvane::ServiceApp
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        wchar_t value[32] = {};
        if (GetEnvironmentVariableW(L"ECHOSERVICE_TIMEOUT", value, 32) != 0)
            timeout = std::stoi(value);
        holdDetachedCopy();
        return ServiceApp::start(items);
    }

    void onException(const Corvane::Exception& exception) override
    {
        const Corvane::StringCore<char> text = exception.getMessage().getUtf8();
        const std::string line = "!" + std::string(text.getData(), text.getLength()) + "\r\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
                  nullptr);
    }

protected:
    std::int32_t dispatch(Corvane::ConstStringT<char> operation, Corvane::CmdLineItems arguments,
                          Corvane::ISeqFileHandle& output) override
    {
        wchar_t name[256] = {};
        if (is(operation, "wait") && GetEnvironmentVariableW(L"ECHOSERVICE_ATTACHED", name, 256) != 0)
        {
            instance.open();
            HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
            if (event != nullptr)
            {
                SetEvent(event);
                CloseHandle(event);
            }
        }
        return ServiceApp::dispatch(operation, arguments, output);
    }

    std::int32_t onMessage(Corvane::ConstStringT<char> command,
                           Corvane::ArrayRef<const Corvane::String> arguments,
                           Corvane::ISeqFileHandle& output) override
    {
        ++requests;
        if (is(command, "echo"))
        {
            for (std::size_t i = 0; i < arguments.getCount(); ++i)
            {
                const Corvane::StringCore<char> text = arguments.getData()[i].getUtf8();
                writeAll(output, std::string(text.getData(), text.getLength()) + "\n");
            }
            return requests;
        }
        if (is(command, "sleep") && arguments.getCount() != 0)
        {
            if (arguments.getCount() > 1)
            {
                HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments.getData()[1].cStr());
                if (event != nullptr)
                {
                    SetEvent(event);
                    CloseHandle(event);
                }
            }
            Sleep(number(arguments.getData()[0]));
            return 0;
        }
        if (is(command, "fill") && arguments.getCount() != 0)
        {
            writeAll(output, std::string(number(arguments.getData()[0]), 'x'));
            return 0;
        }
        return ServiceApp::onMessage(command, arguments, output);
    }

private:
    static void holdDetachedCopy()
    {
        wchar_t hold[256] = {};
        if (GetEnvironmentVariableW(L"ECHOSERVICE_HOLD", hold, 240) == 0)
            return;
        // The starter names its hand-over event after the copy's process id.
        const std::wstring handOver =
            L"Corvane_DaemonMode_Event_" + std::to_wstring(GetCurrentProcessId()) + L"%2";
        HANDLE isCopy = OpenEventW(SYNCHRONIZE, FALSE, handOver.c_str());
        if (isCopy == nullptr)
            return;
        CloseHandle(isCopy);
        HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(hold) + L"-held").c_str());
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, hold);
        if (held != nullptr)
        {
            SetEvent(held);
            CloseHandle(held);
        }
        if (release != nullptr)
        {
            WaitForSingleObject(release, 60000);
            CloseHandle(release);
        }
    }

    std::int32_t requests = 0;
};

EchoService theApp;

} // namespace
