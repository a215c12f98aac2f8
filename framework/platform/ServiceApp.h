// Application object of a program that runs as one background instance per instance file and is driven by
// further invocations of itself: start, run, stop, restart, wait, or a command whose answer it prints.
// Command line: program, instance file (or "default"), operation, the operation's arguments.
// The application owns its ProgInstance; the program path view is valid while start runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/core/ArrayRef.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/String.h"
#include "framework/platform/App.h"
#include "framework/platform/ProgInstance.h"

namespace Corvane
{

class ServiceApp : public App
{
public:
    // Requests of a client and its waits for the service end after this many milliseconds.
    static constexpr std::int32_t defaultClientTimeout = 30000;
    // The result code of a command the service does not know (and of a malformed request).
    static constexpr std::int32_t unknownCommand = INT32_MIN;
    // The result code of a request whose handling raised.
    static constexpr std::int32_t failedCommand = -1;
    // Largest request a client builds; the service refuses larger ones.
    static constexpr std::size_t requestBufferSize = 65536;
    static constexpr std::size_t maxArguments = 127;

    ServiceApp() = default;

    std::int32_t start(CmdLineItems items) override;

    // The instance name of an instance file: the MD5 digest of its full path with A-Z folded to upper case
    // (a named object's name may hold no backslash), the same for every spelling of the path.
    static String instanceName(ConstStringT<wchar_t> instanceFile);

protected:
    // Fewer than three command-line items, or too many arguments for a request. Raises.
    virtual void onCommandLineError();
    // Called while no request is pending, counter 0, 1, ...; true asks for another call.
    virtual bool onIdle(std::uint32_t counter);
    // An exception caught in the service loop; logged while the service runs in the foreground.
    virtual void onServiceException(const Exception& exception);
    // An operation that dispatch does not handle. Raises.
    virtual void onOperationUnknown(ConstStringT<char> operation);
    // Serves requests until "stop"; the exit code.
    virtual std::int32_t serviceLoop();
    // Runs one operation of the command line; the exit code.
    virtual std::int32_t dispatch(ConstStringT<char> operation, CmdLineItems arguments,
                                  ISeqFileHandle& output);
    // The instance file used for "default": the program's own file.
    virtual String defaultInstanceFile(ConstStringT<wchar_t> programPath);
    // Handles one command in the service; what it writes to output is the reply text, its result the code.
    virtual std::int32_t onMessage(ConstStringT<char> command, ArrayRef<const String> arguments,
                                   ISeqFileHandle& output);
    // Ends the service loop; may be called from any thread.
    virtual void onStop();

    // Passes a command to the running instance (or handles it here when this is the instance); the reply
    // text goes to output, the reply code is the result.
    std::int32_t postMessage(ConstStringT<char> command, CmdLineItems arguments, ISeqFileHandle& output);

    ProgInstance instance;
    ConstStringT<wchar_t> programPath;
    std::int32_t timeout = defaultClientTimeout;
    // Set by onStop, which may run on another thread.
    std::atomic<bool> stopRequested = false;
    void* serviceWindow = nullptr;

private:
    // Opens the running instance unless this invocation is attached to it already.
    void attach();
    std::int32_t startService(bool daemon);
    std::int32_t stopService(CmdLineItems arguments, ISeqFileHandle& output);
    // Terminates the attached service and waits for its end.
    void endService();
    std::int32_t waitForService(CmdLineItems arguments);
    // Handles the held request at data; true when it was "stop".
    bool handleRequest(unsigned char* data);
    // Answers the held request at data with a code and no text.
    void answer(unsigned char* data, std::int32_t code);
};

} // namespace Corvane
