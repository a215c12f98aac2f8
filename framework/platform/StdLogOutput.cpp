/*
 * Picks the log output for the process and writes its finished lines as bytes. A getter in a
 * global atomic chooses the output; without one, the lazily made shared instance serves. Once that
 * instance is destroyed at exit, a flag sends later requests to a silent object, so logging from
 * late destructors never touches a dead output.
 */
#include "framework/platform/StdLogOutput.h"

#include <atomic>
#include <new>

#include "framework/core/FilterWrite.h"
#include "framework/core/LazyInit.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/WideToUtf8Filter.h"
#include "framework/platform/WindowsFileService.h"

namespace Corvane
{

namespace
{

// The provider hook: one global word, empty at start.
constinit std::atomic<ILogOutput::Getter> providerHook{nullptr};

// Set when the shared output has been destroyed at exit; never cleared.
constinit std::atomic<bool> sharedOutputGone{false};
// Lets the destructor tell the shared output from other instances of the class; null until the
// shared one is first requested.
constinit std::atomic<StdLogOutput*> sharedAddress{nullptr};

LazySingleton<StdLogOutput>& sharedRecord()
{
    static constinit LazySingleton<StdLogOutput> record;
    return record;
}

// Admits nothing: the output of records made after the shared output is gone.
class ClosedLogOutput : public ILogOutput
{
public:
    void writeRecord(ConstStringT<wchar_t>, std::int32_t, std::uint32_t, ConstStringT<wchar_t>,
                     const CodeLocation*) override
    {
    }
    ConstStringT<wchar_t> filterText(ConstStringT<wchar_t> text) override { return text; }
    bool isEnabled(std::int32_t, std::uint32_t) override { return false; }
    void setLevel(std::int32_t, std::uint32_t) override {}
    // The provider calls still reach the global hook, so a getter can be installed or read even
    // through the closed output.
    void setProvider(Getter getter) override { setLogOutputProvider(getter); }
    Getter getProvider() override { return getLogOutputProvider(); }
};

// Never destroyed, so that it outlives every static object that might still log.
ILogOutput& closedOutput()
{
    // Built by placement new in static storage, so no destructor is ever registered for it.
    alignas(ClosedLogOutput) static unsigned char storage[sizeof(ClosedLogOutput)];
    static ILogOutput* const output = ::new (static_cast<void*>(storage)) ClosedLogOutput();
    return *output;
}

} // namespace

void setLogOutputProvider(ILogOutput::Getter getter)
{
    providerHook.store(getter);
}

ILogOutput::Getter getLogOutputProvider()
{
    // Storing null therefore restores the default getter, and callers always receive one they can
    // call.
    const ILogOutput::Getter hook = providerHook.load();
    return hook != nullptr ? hook : &getDefaultLogOutput;
}

ILogOutput& getDefaultLogOutput()
{
    // Checked first, because getInstance would hand out the destroyed object.
    if (sharedOutputGone.load())
        return closedOutput();
    return StdLogOutput::getInstance();
}

StdLogOutput& StdLogOutput::getInstance()
{
    StdLogOutput& shared = sharedRecord().get();
    // Every call stores the same address again, which is harmless and needs no first-time check.
    sharedAddress.store(&shared);
    return shared;
}

StdLogOutput::StdLogOutput() = default;

StdLogOutput::~StdLogOutput() noexcept(false)
{
    // Destroying a separately made instance leaves the flag alone, so the shared output stays in
    // use.
    if (this == sharedAddress.load())
        sharedOutputGone.store(true);
}

void StdLogOutput::setLogStream(const RefCntPtr<ISeqFileHandle>& stream)
{
    // The lock keeps the replacement of the reference apart from other holders of the same lock.
    LLMutex::Hold hold(lock);
    logStream = stream;
}

void StdLogOutput::setEcho(bool on)
{
    LLMutex::Hold hold(lock);
    echo = on;
}

void StdLogOutput::writeLine()
{
    // The buffer is a member that is refilled for each line. The inner scope ends the filter and
    // the writer before CR LF are appended directly.
    bytes.clear();
    {
        using ByteWriter = AutoArrayT<unsigned char, StdAlloc>::WriteIter;
        ByteWriter writer(bytes, 0xFFFFFFFFu);
        FilterWrite<ByteWriter&, WideToUtf8Filter> utf8(writer);
        lineFormat.render(utf8);
    }
    bytes.add(0x0D);
    bytes.add(0x0A);
    if (!logStream.isNull())
        SeqFileOutput(logStream).blockWrite(bytes.getData(), bytes.getCount());
    // Standard error is opened only when a line is to be echoed, so with echo off from the start
    // it is never requested. The handle is then kept for later lines, even while echo is switched
    // off.
    if (echo && stdErr.isNull())
        stdErr = getFileService().openStdFile(2);
    if (echo)
        SeqFileOutput(stdErr).blockWrite(bytes.getData(), bytes.getCount());
}

} // namespace Corvane
