#include "framework/platform/Process.h"

#include <windows.h>

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/SystemLibraries.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/UnableToStartProcessException.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

namespace
{

// The command-line limit of the system, terminator included.
constexpr std::size_t commandLineLimit = 32767;

// The system runs ".bat" and ".cmd" (in any case, trailing dots and blanks ignored) through the
// interpreter; such programs get its quoting and the explicit wrapper.
bool isBatchFile(const String& path)
{
    std::size_t n = path.getLength();
    const wchar_t* text = path.getData();
    while (n > 0 && (text[n - 1] == L'.' || text[n - 1] == L' '))
        --n;
    if (n < 4)
        return false;
    const ConstStringT<wchar_t> ext(text + n - 4, 4);
    return equalsAsciiNoCase(ext, L".bat") || equalsAsciiNoCase(ext, L".cmd");
}

// The parent's own standard stream for a slot the caller left empty; the NUL device where the parent has
// none, so that no console is made for it.
RefCntPtr<ISeqFileHandle> parentStream(unsigned int slot)
{
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE own = GetStdHandle(ids[slot]);
    if (own != nullptr && own != INVALID_HANDLE_VALUE)
        return getFileService().openStdFile(slot);
    return getFileService().openSeqFile(
        L"NUL", slot == 0 ? WindowsFileService::fileOpenRead : WindowsFileService::fileOpenWrite,
        WindowsFileService::shareRead | WindowsFileService::shareWrite);
}

// The attribute that creates a child in jobs, of systems since Windows 10 (the build targets earlier ones,
// whose headers leave it out; they refuse it, and the child is put in its job after its creation).
constexpr DWORD_PTR jobListAttribute = ProcThreadAttributeValue(13, FALSE, TRUE, FALSE);

// The attribute list that creates a child in a job (where the system supports it: empty otherwise).
class JobAttribute
{
public:
    JobAttribute(const JobAttribute&) = delete;
    JobAttribute& operator=(const JobAttribute&) = delete;

    explicit JobAttribute(HANDLE jobHandle) : job(jobHandle)
    {
        SIZE_T size = 0;
        if (job == nullptr)
            return;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        auto* made = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (storage.empty() || !InitializeProcThreadAttributeList(made, 1, 0, &size))
            return;
        if (!UpdateProcThreadAttribute(made, 0, jobListAttribute, &job, sizeof job, nullptr, nullptr))
        {
            DeleteProcThreadAttributeList(made);
            return;
        }
        list = made;
    }
    ~JobAttribute()
    {
        if (list != nullptr)
            DeleteProcThreadAttributeList(list);
    }

    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return list; }

private:
    HANDLE job;
    std::vector<std::uint64_t> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
};

// Makes handles inheritable for one start and restores their earlier state afterwards.
class InheritGuard
{
public:
    InheritGuard() = default;
    InheritGuard(const InheritGuard&) = delete;
    InheritGuard& operator=(const InheritGuard&) = delete;
    ~InheritGuard() { restore(); }

    void add(HANDLE handle)
    {
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags))
            flags = 0;
        entries[count].handle = handle;
        entries[count].wasInheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
        ++count;
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    // Last first, so a handle given twice gets its original state back.
    void restore()
    {
        while (count > 0)
        {
            --count;
            SetHandleInformation(entries[count].handle, HANDLE_FLAG_INHERIT,
                                 entries[count].wasInheritable ? HANDLE_FLAG_INHERIT : 0);
        }
    }

private:
    struct Entry
    {
        HANDLE handle;
        bool wasInheritable;
    };
    Entry entries[3] = {};
    int count = 0;
};

} // namespace

Process::Process(const String& path) : programPath(path), context(new ProcessContext(isBatchFile(path)))
{
    context->appendArg(programPath.getConstStr(), true);
}

Process::Process(const wchar_t* path) : Process(String(path)) {}

bool Process::runsThroughInterpreter(const String& path)
{
    return isBatchFile(path);
}

Process::~Process() noexcept(false)
{
    const int uncaught = std::uncaught_exceptions();
    try
    {
        if (!context.isNull() && context->processHandle.isValid() && !gate.isOpen())
            wait();
    }
    catch (...)
    {
        // Swallowed while another error unwinds.
        if (uncaught > 0)
            return;
        throw;
    }
}

Process& Process::arg(const char* utf8)
{
    return arg(String(utf8));
}

Process& Process::arg(const wchar_t* text, std::size_t length)
{
    context->appendArg(ConstStringT<wchar_t>(text, text != nullptr ? length : 0), false);
    return *this;
}

Process& Process::arg(const String& text)
{
    context->appendArg(text.getConstStr(), false);
    return *this;
}

Process& Process::setCurrentDir(const wchar_t* folder)
{
    currentDir = String(folder);
    return *this;
}

Process& Process::setCurrentDir(const String& folder)
{
    currentDir = folder;
    return *this;
}

Process& Process::setStdOut(const RefCntPtr<ISeqFileHandle>& stream)
{
    context->streams[1] = stream;
    return *this;
}

Process& Process::setStdErr(const RefCntPtr<ISeqFileHandle>& stream)
{
    context->streams[2] = stream;
    return *this;
}

Process& Process::setStdOutErr(const RefCntPtr<ISeqFileHandle>& stream)
{
    context->streams[1] = stream;
    context->streams[2] = stream;
    return *this;
}

Process& Process::setEnv(const Environment& env)
{
    context->setEnv(env);
    return *this;
}

Process& Process::setBreakaway()
{
    context->creationFlags |= CREATE_BREAKAWAY_FROM_JOB;
    return *this;
}

Process::Environment Process::getEnv()
{
    Environment env;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr)
        return env;
    try
    {
        for (const wchar_t* entry = block; *entry != 0;)
        {
            std::size_t length = 0;
            while (entry[length] != 0)
                ++length;
            // The name runs to the first '=' after its first character ("=C:=C:\Work" is "=C:"); an entry
            // without such a '=' is skipped.
            std::size_t split = 1;
            while (split < length && entry[split] != L'=')
                ++split;
            if (split < length)
                env.replace(String(entry, split), String(entry + split + 1, length - split - 1));
            entry += length + 1;
        }
    }
    catch (...)
    {
        FreeEnvironmentStringsW(block);
        throw;
    }
    FreeEnvironmentStringsW(block);
    return env;
}

String Process::getCmdLine() const
{
    return String(context->commandLine.getData(), context->commandLine.getCount());
}

Process& Process::start()
{
    static const char* const site = "Corvane::Process::start";
    ProcessContext& ctx = *context;

    STARTUPINFOEXW extended;
    ZeroMemory(&extended, sizeof extended);
    STARTUPINFOW& startup = extended.StartupInfo;
    startup.cb = sizeof(STARTUPINFOW);
    DWORD baseFlags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    BOOL inherit = FALSE;

    InheritGuard inheritable;
    RefCntPtr<ISeqFileHandle> streams[3];
    if (!ctx.streams[0].isNull() || !ctx.streams[1].isNull() || !ctx.streams[2].isNull())
    {
        HANDLE handles[3] = {};
        for (unsigned int i = 0; i < 3; ++i)
        {
            streams[i] = ctx.streams[i].isNull() ? parentStream(i) : ctx.streams[i];
            HANDLE h = nullptr;
            streams[i]->getIfc<IFileExtractHandle>().getHandle(&h, sizeof h);
            handles[i] = h;
        }
        for (HANDLE h : handles)
            if (h != nullptr && h != INVALID_HANDLE_VALUE)
                inheritable.add(h);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = handles[0];
        startup.hStdOutput = handles[1];
        startup.hStdError = handles[2];
        if (GetConsoleWindow() == nullptr)
            baseFlags |= CREATE_NO_WINDOW;
        inherit = TRUE;
    }

    // The command line as given to the system. Batch files go through the interpreter of the system
    // folder, without the registry's AutoRun commands and delayed expansion, with its extensions (the
    // quoting of a percent sign needs them); other programs given by a full path are named as the
    // application, so that the system neither searches nor cuts the path.
    ProcessContext::Buffer line;
    String application;
    if (ctx.batch)
    {
        application = systemFolderFile(L"cmd.exe");
        appendCommandLineArg(line, application.getConstStr(), false);
        static const wchar_t switches[] = L" /D /E:ON /V:OFF /S /C \"";
        line.append(switches, sizeof switches / sizeof switches[0] - 1);
        line.append(ctx.commandLine.getData(), ctx.commandLine.getCount());
        line.add(L'"');
    }
    else
    {
        if (isFullPath(programPath.getConstStr()))
            application = programPath;
        line.append(ctx.commandLine.getData(), ctx.commandLine.getCount());
    }
    const String passed(line.getData(), line.getCount());
    if (line.getCount() >= commandLineLimit)
        throw UnableToStartProcessException(CORVANE_LOC(site), ERROR_FILENAME_EXCED_RANGE, passed);
    line.add(0);

    // The system takes no longer working folder (it has no extended form for it).
    if (!currentDir.isEmpty() && !fitsWorkingFolder(currentDir.getConstStr()))
        throw UnableToStartProcessException(CORVANE_LOC(site), ERROR_FILENAME_EXCED_RANGE, passed)
            << ErrorMessageException(CORVANE_LOC(site),
                                     String(L"The working folder '" + currentDir +
                                            L"' is longer than the system allows (258 characters)"));
    wchar_t* environment = ctx.environment.getCount() != 0 ? ctx.environment.getData() : nullptr;
    const wchar_t* folder = currentDir.isEmpty() ? nullptr : currentDir.cStr();
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    // Created in its job where the system can (nothing of it then outlives this process, however this one
    // ends), else suspended until the job holds it; either way nothing it starts escapes the job.
    const JobAttribute inJob(ctx.tree.makeJob());
    DWORD flags = ctx.creationFlags | baseFlags | CREATE_SUSPENDED;
    const wchar_t* applicationName = application.isEmpty() ? nullptr : application.cStr();
    const auto create = [&](bool withJob)
    {
        extended.lpAttributeList = withJob ? inJob.get() : nullptr;
        startup.cb = withJob ? sizeof extended : sizeof startup;
        const DWORD extra = withJob ? EXTENDED_STARTUPINFO_PRESENT : 0;
        line.trunc(0);
        line.append(passed.getData(), passed.getLength());
        line.add(0);
        return CreateProcessW(applicationName, line.getData(), nullptr, nullptr, inherit, flags | extra,
                              environment, folder, &startup, &info) != FALSE;
    };
    // A system that cannot place the child in the job at its creation (one without the attribute, a job of
    // another that allows no nesting): the job takes it before it runs.
    bool joined = false;
    const auto attempt = [&]()
    {
        joined = inJob.get() != nullptr && create(true);
        return joined || create(false);
    };
    bool started = attempt();
    DWORD error = started ? 0 : GetLastError();
    if (!started && error == ERROR_ACCESS_DENIED && (flags & CREATE_BREAKAWAY_FROM_JOB) != 0)
    {
        // A job that allows no breakaway refuses the flag: start the child inside the job instead.
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
        started = attempt();
        error = started ? 0 : GetLastError();
    }
    // Later children must not inherit these handles.
    inheritable.restore();
    if (!started)
    {
        ctx.tree.finish();
        throw UnableToStartProcessException(CORVANE_LOC(site), error, passed);
    }

    KernelHandle process(info.hProcess);
    const KernelHandle firstThread(info.hThread);
    // Held by a job of its own with what it starts (broken away from a job of this process, it would be held
    // by nothing), so that a stop ends the whole tree. Refused once the children of this process are stopped.
    if (!ctx.tree.hold(process.get(), joined))
    {
        TerminateProcess(process.get(), ERROR_CANCELLED);
        throw UnableToStartProcessException(CORVANE_LOC(site), ERROR_CANCELLED, passed);
    }
    if (ResumeThread(firstThread.get()) == static_cast<DWORD>(-1))
    {
        error = GetLastError();
        TerminateProcess(process.get(), error);
        ctx.tree.finish();
        throw UnableToStartProcessException(CORVANE_LOC(site), error, passed);
    }
    for (RefCntPtr<ISeqFileHandle>& slot : ctx.streams)
        slot.release();
    ctx.appendArg(programPath.getConstStr(), true);
    ctx.processHandle = std::move(process);
    gate.closeGate();
    return *this;
}

std::uint32_t Process::wait()
{
    if (context->processHandle.isValid())
        WaitForSingleObject(context->processHandle.get(), INFINITE);
    context->tree.finish();
    gate.openGate();
    return getExitCode();
}

void Process::stopAll(std::uint32_t exitCode, std::uint32_t waitMs)
{
    ChildTree::stopAll(exitCode, waitMs);
}

std::uint32_t Process::getExitCode()
{
    DWORD code = 0;
    if (!GetExitCodeProcess(context->processHandle.get(), &code))
        throw ErrNoException(CORVANE_LOC("Corvane::Process::getExitCode"), GetLastError());
    return code;
}

} // namespace Corvane
