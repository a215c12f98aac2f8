/*
 * Runs one program as the single holder of a name: a named mutex decides who holds it, and a
 * message-only window with a matching title lets other processes find the holder. A requester puts
 * its data in a shared memory block and posts the block's handle to that window; the instance maps
 * the block, serves it in place and signals an event when the reply is there. create or open must
 * come first, since both build the state record that most other methods need. The instance side
 * belongs to the thread that called create, because the window, its message queue and the mutex
 * are bound to that thread.
 */
#include "framework/platform/ProgInstance.h"

#include <windows.h>

#include <winternl.h>

#include <cstring>
#include <string>
#include <utility>

#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/SecurityAttributes_t.h"

namespace Corvane
{

// The state of a created or opened instance.
struct ProgInstanceState
{
    HWND window = nullptr;
    // Set by create alone; after open the window belongs to another process and must not be
    // destroyed from here.
    bool ownWindow = false;
    // Stays empty after open: an attached requester never holds the name.
    KernelHandle mutex;
    // The instance's process, which is this process after create; waitForTerminate and terminate
    // work on it.
    KernelHandle process;
    // The request being served: its block, reply event and the sizes read once when it was accepted.
    unsigned char* view = nullptr;
    KernelHandle replyEvent;
    // Kept outside the shared block because the requester can still write to the header after the
    // sizes were checked.
    std::uint32_t requestSize = 0;
    std::uint32_t replyCapacity = 0;
    bool daemon = false;
};

// Must run on the thread that called create, as Windows lets no other thread destroy the window or
// release the mutex. The window goes before the mutex, so whoever gets the name next does not
// coexist with a stale window that findRunningInstance could return. A request still held is
// dropped without a signal, and its requester waits until its own timeout.
void destroyProgInstanceState(ProgInstanceState* state)
{
    if (state == nullptr)
        return;
    if (state->ownWindow && state->window != nullptr)
        DestroyWindow(state->window);
    if (state->mutex.isValid())
        ReleaseMutex(state->mutex.get());
    state->mutex.reset();
    state->process.reset();
    if (state->view != nullptr)
        UnmapViewOfFile(state->view);
    state->replyEvent.reset();
    delete state;
}

namespace
{

constexpr wchar_t namePrefix[] = L"Corvane-ServiceApp-";
constexpr wchar_t mutexSuffix[] = L"runmutex";
constexpr wchar_t windowSuffix[] = L"window";
constexpr UINT_PTR waitTimer = 1;

// Prefix, suffix and instance name.
String objectName(const wchar_t* suffix, const String& name)
{
    // For the suffix "window" and the name "demo" this gives "Corvane-ServiceApp-windowdemo".
    // Creator and requester must build the same text, or the instance is not found.
    return String(String(namePrefix) + suffix + name);
}

DWORD waitTime(std::int32_t timeout)
{
    return timeout == -1 ? INFINITE : static_cast<DWORD>(timeout);
}

// The kernel object type of a handle of this process is typeName ("Event", "Section"). A handle value that
// another process names is checked before it is used or closed.
bool isObjectOfType(HANDLE handle, const wchar_t* typeName)
{
    using QueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up once per process; ntdll.dll is loaded in every Windows process, so its module
    // handle is there without loading it.
    static const QueryObject query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (query == nullptr || handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    // The type information with its name behind it; far more room than any type name needs.
    alignas(8) unsigned char info[1024];
    ULONG length = 0;
    constexpr int objectTypeInformation = 2;
    // A negative status means failure, which includes a value that is no open handle.
    if (query(handle, objectTypeInformation, info, sizeof info, &length) < 0)
        return false;
    // The name's Buffer points into info itself, so it can be read only while info is in scope.
    const UNICODE_STRING& name = *reinterpret_cast<const UNICODE_STRING*>(info);
    if (name.Buffer == nullptr)
        return false;
    const std::size_t expected = std::wcslen(typeName);
    // Length counts bytes, not characters: "Event" has 5 characters and must give 10. Comparing
    // the lengths first keeps a longer type name with the same beginning from matching.
    return name.Length == expected * sizeof(wchar_t) && std::memcmp(name.Buffer, typeName, name.Length) == 0;
}

// A requester that duplicates its block and reply event into the instance marks the copies inheritable; the
// instance's own handles never carry the mark. A handle of the type and with the mark is taken over (the mark
// cleared); any other value, whatever it names in this process, is left alone.
bool takeHandedOver(HANDLE handle, const wchar_t* typeName)
{
    DWORD flags = 0;
    if (!isObjectOfType(handle, typeName) || !GetHandleInformation(handle, &flags) ||
        (flags & HANDLE_FLAG_INHERIT) == 0)
        return false;
    // With the mark cleared, a later message naming the same handle value is refused, so one
    // handle is not taken over twice, and child processes do not inherit it.
    return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0) != FALSE;
}

// The header words of a request block.
std::uint32_t* header(void* view)
{
    // Word 0 is the request size, word 1 the reply capacity and later the reply size, word 2 the
    // value of the reply event's handle. Three words of 4 bytes make up the 12 bytes of
    // headerSize.
    return static_cast<std::uint32_t*>(view);
}

} // namespace

void ProgInstance::TimeoutException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Timeout exception");
}

void ProgInstance::ReplyTooLarge::message(ExceptionMsg& msg) const
{
    msg.setPattern("Reply too large");
}

void ProgInstance::AlreadyRunningException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Process is already running under pid: %1") << m_processId;
}

void ProgInstance::NotRunningException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Process is not running");
}

void ProgInstance::NotInitialized::message(ExceptionMsg& msg) const
{
    msg.setPattern("Not initialized");
}

// Searches the message-only windows by class and title, so both must stay the same as in create.
// *window is written only on success. A window that vanishes between the search and the query for
// its process leads to an exception, not to 0.
std::uint32_t findRunningInstance(const String& name, void** window)
{
    const String title = objectName(windowSuffix, name);
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, L"STATIC", title.cStr());
    if (found == nullptr)
        return 0;
    DWORD processId = 0;
    if (GetWindowThreadProcessId(found, &processId) == 0)
        throw ErrNoException(CORVANE_LOC("Corvane::findRunningInstance"), GetLastError());
    if (window != nullptr)
        *window = found;
    return processId;
}

ProgInstance::ProgInstance(const String& instanceName)
{
    name.set(instanceName);
}

ProgInstance::~ProgInstance()
{
    releaseState();
}

void ProgInstance::setName(const String& instanceName)
{
    releaseState();
    name.set(instanceName);
}

void ProgInstance::releaseState()
{
    ProgInstanceState* old = name.getState();
    // The record is detached before it is torn down, so the object never refers to a
    // half-destroyed one. Without a state both steps do nothing.
    name.setState(nullptr);
    destroyProgInstanceState(old);
}

// Guards the methods that make no sense before create or open. The reference is good until the
// next releaseState, which create, open, setName and enterDaemonMode can call.
ProgInstanceState& ProgInstance::needState(const char* function) const
{
    ProgInstanceState* state = name.getState();
    if (state == nullptr)
        throw NotInitialized(CORVANE_LOC(function));
    return *state;
}

void ProgInstance::create()
{
    static const char* const site = "Corvane::ProgInstance::create";
    releaseState();
    const String& instanceName = name.get();

    // CreateMutexW also succeeds when the mutex exists and reports that through the last error
    // alone. A stale error left from an earlier call would look like a running instance.
    SetLastError(0);
    KernelHandle mutex(CreateMutexW(nullptr, TRUE, objectName(mutexSuffix, instanceName).cStr()));
    if (!mutex.isValid() || GetLastError() != 0)
    {
        mutex.reset();
        // The reported id is 0 when the holder of the mutex has no window that can be found, for
        // instance because it has not made it yet.
        throw AlreadyRunningException(CORVANE_LOC(site), findRunningInstance(instanceName));
    }

    // Made after the mutex is won, so a loser never shows a window under this name. The calling
    // thread becomes its owner, and requests arrive in that thread's queue.
    HWND window = CreateWindowExW(0, L"STATIC", objectName(windowSuffix, instanceName).cStr(), 0, 0, 0, 0, 0,
                                  HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw ErrNoException(CORVANE_LOC(site), GetLastError());

    // Requesters of lower integrity may send requests.
    using ChangeFilter = BOOL(WINAPI*)(UINT, DWORD);
    const ChangeFilter changeFilter = reinterpret_cast<ChangeFilter>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"User32.dll"), "ChangeWindowMessageFilter")));
    // The filter applies to the whole process. Where the system lacks the function, it is left as
    // it is.
    if (changeFilter != nullptr)
        changeFilter(requestMessage, 1 /* MSGFLT_ADD */);

    // GetCurrentProcess returns a pseudo handle that has a meaning only inside the calling
    // process; the duplicate is a real handle that the state can own and close.
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    {
        // Read before DestroyWindow, which can overwrite the last error.
        const DWORD error = GetLastError();
        DestroyWindow(window);
        throw ErrNoException(CORVANE_LOC(site), error);
    }
    KernelHandle process(self);

    // The state is stored as the last step, so a failure above leaves the object without one and
    // not with half of it.
    ProgInstanceState* state = new ProgInstanceState;
    state->window = window;
    state->ownWindow = true;
    state->mutex = std::move(mutex);
    state->process = std::move(process);
    name.setState(state);
}

void ProgInstance::open()
{
    static const char* const site = "Corvane::ProgInstance::open";
    releaseState();
    void* window = nullptr;
    const std::uint32_t processId = findRunningInstance(name.get(), &window);
    if (processId == 0)
        throw NotRunningException(CORVANE_LOC(site));
    // SYNCHRONIZE is what waitForTerminate needs, PROCESS_TERMINATE what terminate needs; a caller
    // without either right on the process cannot attach.
    KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    if (!process.isValid())
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
    ProgInstanceState* state = new ProgInstanceState;
    state->window = static_cast<HWND>(window);
    state->process = std::move(process);
    name.setState(state);
}

std::uint32_t ProgInstance::request(const void* data, std::uint32_t size, void* reply, std::uint32_t capacity,
                                    std::int32_t timeout)
{
    static const char* const site = "Corvane::ProgInstance::request";
    ProgInstanceState& state = needState(site);
    SecurityAttributes_t security;

    DWORD instanceId = 0;
    GetWindowThreadProcessId(state.window, &instanceId);
    // Opened anew because the handle kept by open lacks the right to duplicate handles. Failure is
    // no error here: the message then carries this process's id and the instance fetches the
    // handles itself.
    const KernelHandle instance(
        instanceId != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_DUP_HANDLE, FALSE, instanceId) : nullptr);

    // Request and reply use the same area behind the header, so the larger of the two decides. A
    // request of 100 bytes with a capacity of 131072 gives 131088. The sum is made in 64 bits, so
    // a size close to 4 GiB does not wrap to a tiny block.
    const std::uint64_t blockSize = static_cast<std::uint64_t>(size > capacity ? size : capacity) + 16;
    const KernelHandle block(CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE,
                                                static_cast<DWORD>(blockSize >> 32),
                                                static_cast<DWORD>(blockSize), nullptr));
    if (!block.isValid())
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
    unsigned char* view =
        static_cast<unsigned char*>(MapViewOfFile(block.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view == nullptr)
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
    struct Unmap
    {
        unsigned char* view;
        ~Unmap() { UnmapViewOfFile(view); }
    } unmap{view};

    // The header and the data must be complete before the message is posted, since the instance
    // may read them at once.
    header(view)[0] = size;
    header(view)[1] = capacity;
    const KernelHandle event(CreateEventW(security.get(), FALSE, FALSE, nullptr));
    if (!event.isValid())
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
    if (size != 0)
        std::memcpy(view + headerSize, data, size);

    // Handles duplicated into the instance when it can be opened; else the instance takes them from here.
    HANDLE remoteEvent = nullptr;
    HANDLE remoteBlock = nullptr;
    bool duplicated = false;
    // The copies are marked inheritable: the instance takes over only handles with that mark.
    if (instance.isValid() && DuplicateHandle(GetCurrentProcess(), event.get(), instance.get(), &remoteEvent,
                                              0, TRUE, DUPLICATE_SAME_ACCESS))
    {
        duplicated = DuplicateHandle(GetCurrentProcess(), block.get(), instance.get(), &remoteBlock, 0, TRUE,
                                     DUPLICATE_SAME_ACCESS) != FALSE;
        // The event's copy already lies in the instance's handle table, where nobody would know of
        // it; this closes it there before the other route is taken.
        if (!duplicated)
            DuplicateHandle(instance.get(), remoteEvent, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
    }
    WPARAM blockParam;
    LPARAM requesterParam;
    if (duplicated)
    {
        // Windows handles have 32 significant bits, so one header word holds the value even
        // between 32-bit and 64-bit processes.
        header(view)[2] = HandleToULong(remoteEvent);
        blockParam = reinterpret_cast<WPARAM>(remoteBlock);
        // Zero tells acceptRequest that both handle values are already valid in its own process.
        requesterParam = 0;
    }
    else
    {
        header(view)[2] = HandleToULong(event.get());
        blockParam = reinterpret_cast<WPARAM>(block.get());
        requesterParam = static_cast<LPARAM>(GetCurrentProcessId());
    }

    PostMessageW(state.window, requestMessage, blockParam, requesterParam);
    // Any outcome but a signalled event counts as a timeout, a failed wait included.
    const bool timedOut = WaitForSingleObject(event.get(), waitTime(timeout)) != WAIT_OBJECT_0;
    bool tooLarge = false;
    std::uint32_t replySize = 0;
    if (!timedOut)
    {
        // sendReply has replaced the capacity in word 1 by the size of the reply. It is read once,
        // so the value compared with the capacity is also the one used for the copy.
        replySize = header(view)[1];
        if (replySize > capacity)
            tooLarge = true;
        else if (replySize != 0)
            std::memcpy(reply, view + headerSize, replySize);
    }
    if (timedOut)
        throw TimeoutException(CORVANE_LOC(site));
    if (tooLarge)
        throw ReplyTooLarge(CORVANE_LOC(site));
    return replySize;
}

void* ProgInstance::waitForRequest(std::int32_t timeout)
{
    static const char* const site = "Corvane::ProgInstance::waitForRequest";
    ProgInstanceState& state = needState(site);
    // A request not yet answered is returned again, so calling twice without sendReply neither
    // loses it nor takes a second one.
    if (state.view != nullptr)
        return state.view + headerSize;

    // The timer goes with the wait, however it ends: a later wait must not see it fire.
    struct Timer
    {
        HWND window;
        bool running;
        ~Timer()
        {
            if (running)
                KillTimer(window, waitTimer);
        }
    } timer{state.window, false};
    // Windows raises very short timer periods to a minimum of 10 ms, so a timeout of 0 still waits
    // briefly. Posted messages come before timer messages, so a request already queued is served
    // first.
    if (timeout != -1)
        timer.running = SetTimer(state.window, waitTimer, static_cast<UINT>(timeout), nullptr) != 0;

    MSG message;
    for (;;)
    {
        // Takes the messages of all windows of this thread, so its other windows keep working
        // during the wait. A quit message ends the wait with TimeoutException, not with null.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            throw TimeoutException(CORVANE_LOC(site));
        if (message.hwnd != state.window)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (message.message == WM_TIMER && message.wParam == waitTimer)
            return nullptr;
        if (message.message == interruptMessage)
            return nullptr;
        // A refused request is dropped and the wait goes on under the same timer, so bad messages
        // do not prolong the timeout.
        if (acceptRequest(state, &message))
            return state.view + headerSize;
    }
}

// Turns a posted message into the held request. With an id in lParam the handles are copied out of
// the requester; with 0 they must already have been placed here. The state changes only at the
// end, so a refusal leaves it untouched.
bool ProgInstance::acceptRequest(ProgInstanceState& state, const void* windowMessage)
{
    const MSG& message = *static_cast<const MSG*>(windowMessage);
    if (message.message != requestMessage)
        return false;
    HANDLE blockHandle = reinterpret_cast<HANDLE>(message.wParam);
    const DWORD requesterId = static_cast<DWORD>(message.lParam);

    KernelHandle requester;
    KernelHandle block;
    if (requesterId != 0)
    {
        requester.reset(OpenProcess(PROCESS_DUP_HANDLE, FALSE, requesterId));
        HANDLE copy = nullptr;
        if (!requester.isValid() || !DuplicateHandle(requester.get(), blockHandle, GetCurrentProcess(), &copy,
                                                     0, FALSE, DUPLICATE_SAME_ACCESS))
            return false;
        block.reset(copy);
    }
    else
    {
        // A value that names no section handed over to this process is not ours to map or close.
        if (!takeHandedOver(blockHandle, L"Section"))
            return false;
        // Closed when this method returns; the mapped view keeps the memory alive by itself.
        block.reset(blockHandle);
    }

    unsigned char* view =
        static_cast<unsigned char*>(MapViewOfFile(block.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view == nullptr)
        return false;
    // The sizes in the header come from the requester: both must lie inside the mapped view.
    MEMORY_BASIC_INFORMATION region;
    // Copied to locals before the check, and only these copies are used later: the requester
    // shares the memory and could change the words in between.
    const std::uint32_t requestBytes = header(view)[0];
    const std::uint32_t capacity = header(view)[1];
    const std::uint32_t eventValue = header(view)[2];
    // The sizes are compared with the region less the header, not added to it, so large values
    // cannot wrap; the test against headerSize first keeps the subtraction from wrapping. With
    // 4096-byte pages a block of 131088 bytes maps as 135168, so sizes up to 135156 pass.
    if (VirtualQuery(view, &region, sizeof region) != sizeof region || region.RegionSize < headerSize ||
        requestBytes > region.RegionSize - headerSize || capacity > region.RegionSize - headerSize)
    {
        UnmapViewOfFile(view);
        return false;
    }

    KernelHandle event;
    if (requesterId != 0)
    {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(requester.get(), ULongToHandle(eventValue), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
        {
            UnmapViewOfFile(view);
            return false;
        }
        event.reset(copy);
        // The type can be checked after copying here, because the copy belongs to this process and
        // closing it on a mismatch harms no other handle.
        if (!isObjectOfType(event.get(), L"Event"))
        {
            UnmapViewOfFile(view);
            return false;
        }
    }
    else
    {
        // As for the block: a value that names no event handed over to this process is not ours to close.
        if (!takeHandedOver(ULongToHandle(eventValue), L"Event"))
        {
            UnmapViewOfFile(view);
            return false;
        }
        event.reset(ULongToHandle(eventValue));
    }

    state.view = view;
    state.replyEvent = std::move(event);
    state.requestSize = requestBytes;
    state.replyCapacity = capacity;
    return true;
}

bool ProgInstance::hasRequest() const
{
    return needState("Corvane::ProgInstance::hasRequest").view != nullptr;
}

std::uint32_t ProgInstance::requestSize() const
{
    const ProgInstanceState& state = needState("Corvane::ProgInstance::requestSize");
    return state.view != nullptr ? state.requestSize : 0;
}

bool ProgInstance::anyRequest()
{
    ProgInstanceState& state = needState("Corvane::ProgInstance::anyRequest");
    MSG message;
    // Looks without removing. A timer or interruption message counts too, so true does not promise
    // that waitForRequest will return a request. It sees messages only on the thread that owns the
    // window.
    return PeekMessageW(&message, state.window, 0, 0, PM_NOREMOVE) != FALSE;
}

void ProgInstance::sendReply(const void* data, std::uint32_t size)
{
    static const char* const site = "Corvane::ProgInstance::sendReply";
    ProgInstanceState& state = needState(site);
    if (state.view == nullptr)
        return;
    // Thrown before anything is written, so the request stays held and a shorter reply can still
    // be sent.
    if (size > state.replyCapacity)
        throw ReplyTooLarge(CORVANE_LOC(site));
    if (size != 0)
        std::memcpy(state.view + headerSize, data, size);
    sendReply(size);
}

void ProgInstance::sendReply(std::uint32_t size)
{
    ProgInstanceState& state = needState("Corvane::ProgInstance::sendReply");
    if (state.view == nullptr)
        return;
    // The size must be in place before the event is set, because the requester reads it as soon as
    // it wakes. This overload does not compare it with the capacity; the requester does and throws
    // ReplyTooLarge.
    header(state.view)[1] = size;
    SetEvent(state.replyEvent.get());
    state.replyEvent.reset();
    // From here on the pointer that waitForRequest returned is invalid, and the next wait can take
    // a new request.
    UnmapViewOfFile(state.view);
    state.view = nullptr;
    state.requestSize = 0;
    state.replyCapacity = 0;
}

std::uint32_t ProgInstance::replyCapacity() const
{
    const ProgInstanceState* state = name.getState();
    return state != nullptr && state->view != nullptr ? state->replyCapacity : defaultReplyCapacity;
}

bool ProgInstance::imOwner() const
{
    const ProgInstanceState& state = needState("Corvane::ProgInstance::imOwner");
    // Compares threads, not processes: another thread of the instance's own process gets false. A
    // window that no longer exists gives 0, which matches no thread.
    return GetWindowThreadProcessId(state.window, nullptr) == GetCurrentThreadId();
}

void ProgInstance::waitForTerminate(std::int32_t ms)
{
    static const char* const site = "Corvane::ProgInstance::waitForTerminate";
    ProgInstanceState& state = needState(site);
    const DWORD result = WaitForSingleObject(state.process.get(), waitTime(ms));
    if (result == WAIT_TIMEOUT)
        throw TimeoutException(CORVANE_LOC(site));
    if (result == WAIT_FAILED)
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
}

void ProgInstance::terminate()
{
    static const char* const site = "Corvane::ProgInstance::terminate";
    ProgInstanceState& state = needState(site);
    // Only the thread that owns the window leaves with 0; another thread of the same process ends
    // it through the call below, with 255.
    if (imOwner())
        ExitProcess(0);
    if (!TerminateProcess(state.process.get(), 255))
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
}

bool ProgInstance::isDaemon() const
{
    return needState("Corvane::ProgInstance::isDaemon").daemon;
}

void* ProgInstance::getWindow() const
{
    const ProgInstanceState* state = name.getState();
    return state != nullptr ? state->window : nullptr;
}

namespace
{

String daemonEventName(DWORD processId)
{
    // "Corvane_DaemonMode_Event_%1%%2": the id, then a percent sign and the digit 2.
    wchar_t digits[16];
    // The digits are written from the end backwards: 1234 gives "Corvane_DaemonMode_Event_1234%2".
    // A 32-bit id has at most 10 digits, so 16 places suffice, and the loop runs once even for 0.
    wchar_t* end = digits + 16;
    wchar_t* p = end;
    do
    {
        *--p = static_cast<wchar_t>(L'0' + processId % 10);
        processId /= 10;
    } while (processId != 0);
    return String(String(L"Corvane_DaemonMode_Event_") +
                  ConstStringT<wchar_t>(p, static_cast<std::size_t>(end - p)) + L"%2");
}

// In the daemon copy: lets go of the standard handles (keeping consoles and unknown kinds open) and of
// the console.
void detachFromStandardHandles()
{
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    {
        KernelHandle standard(GetStdHandle(which));
        if (!standard.isValid())
            continue;
        const DWORD type = GetFileType(standard.get());
        // When output and error share one handle that was closed in an earlier round, its type is
        // now unknown, so it is not closed a second time.
        if (type == FILE_TYPE_UNKNOWN || type == FILE_TYPE_CHAR)
            static_cast<void>(standard.release()); // stays open
        else
            standard.reset();
        // Cleared in both cases, so later code does not pick up a closed handle as a standard one.
        SetStdHandle(which, nullptr);
    }
    FreeConsole();
}

} // namespace

// Runs in two processes. The copy has the same command line, so it starts from the beginning, has
// to create the instance itself and then reaches this call again; the event named after its
// process id tells it that it is the copy.
void ProgInstance::enterDaemonMode()
{
    static const char* const site = "Corvane::ProgInstance::enterDaemonMode";
    ProgInstanceState& state = needState(site);
    if (!imOwner())
        throw ErrorMessageException(CORVANE_LOC(site), String(L"Access denied"));

    KernelHandle handOver(OpenEventW(EVENT_ALL_ACCESS, FALSE, daemonEventName(GetCurrentProcessId()).cStr()));
    if (handOver.isValid())
    {
        detachFromStandardHandles();
        // By now the copy holds the mutex and the window, so the waiting parent may end.
        SetEvent(handOver.get());
        handOver.reset();
        state.daemon = true;
        return;
    }

    // The parent: a suspended, detached copy of this program takes over once the instance is released.
    wchar_t program[MAX_PATH * 8];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH * 8);
    // A path that does not fit is cut and reported as the full buffer length, so that value counts
    // as failure.
    if (programLength == 0 || programLength >= MAX_PATH * 8)
        throw ErrNoException(CORVANE_LOC(site), GetLastError());
    const std::wstring commandLine(GetCommandLineW());
    std::wstring line(commandLine);
    wchar_t* environment = GetEnvironmentStringsW();
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    ZeroMemory(&child, sizeof child);
    // Suspended, because the event's name needs the new process id and the event must exist before
    // the copy looks for it.
    DWORD flags = CREATE_SUSPENDED | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
                  CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB | CREATE_NO_WINDOW;
    BOOL started = CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, flags, environment, nullptr,
                                  &startup, &child);
    DWORD error = started ? 0 : GetLastError();
    if (!started && error == ERROR_ACCESS_DENIED)
    {
        // A job that allows no breakaway refuses the flag: the copy then stays inside the job.
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
        // CreateProcessW may modify the command line it is given, so the second try starts from
        // the untouched text.
        line = commandLine;
        started = CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, flags, environment, nullptr,
                                 &startup, &child);
        error = started ? 0 : GetLastError();
    }
    if (environment != nullptr)
        FreeEnvironmentStringsW(environment);
    if (!started)
        throw ErrNoException(CORVANE_LOC(site), error);
    KernelHandle childProcess(child.hProcess);
    KernelHandle childThread(child.hThread);

    SecurityAttributes_t security;
    KernelHandle event(CreateEventW(security.get(), TRUE, FALSE, daemonEventName(child.dwProcessId).cStr()));
    if (!event.isValid())
    {
        error = GetLastError();
        // The copy is still suspended and nobody else would resume it, so it would stay behind for
        // good.
        TerminateProcess(childProcess.get(), 255);
        throw ErrNoException(CORVANE_LOC(site), error);
    }

    // Must come before ResumeThread, or the copy's create would find the name taken. It also
    // destroys the record behind state, which must not be used below.
    releaseState();
    ResumeThread(childThread.get());
    // If both are signalled, the lower index wins: a copy that took over and ended right away
    // still counts as a successful start, with exit code 0.
    const HANDLE waits[2] = {event.get(), childProcess.get()};
    const DWORD first = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    DWORD exitCode = 0;
    if (first != WAIT_OBJECT_0)
    {
        GetExitCodeProcess(childProcess.get(), &exitCode);
        // The copy ended before it took the instance over. When another process holds the instance now, it
        // came in between: this start ends as one that finds the instance running.
        const std::uint32_t running = findRunningInstance(name.get());
        if (running != 0)
            throw AlreadyRunningException(CORVANE_LOC(site), running);
    }
    event.reset();
    childProcess.reset();
    childThread.reset();
    // Ends the process without unwinding or running exit handlers, so what must be released is
    // released above.
    TerminateProcess(GetCurrentProcess(), exitCode);
}

} // namespace Corvane
