// One program as a single named instance: the instance holds a named mutex and a message-only window;
// other processes find it, send it requests through shared memory blocks and wait for it or end it.
// The ProgInstance owns its state record (window, handles, the view of the request being served).
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"
#include "framework/core/OptionalValue.h"
#include "framework/core/String.h"

namespace Corvane
{

class ProgInstance
{
public:
    class TimeoutException : public Exception
    {
    public:
        explicit TimeoutException(const CodeLocation& location) : Exception(location) {}
        TimeoutException(const TimeoutException&) = default;
        CORVANE_EXCEPTION_COPIES(TimeoutException)

        void message(ExceptionMsg& msg) const override;
    };

    class ReplyTooLarge : public Exception
    {
    public:
        explicit ReplyTooLarge(const CodeLocation& location) : Exception(location) {}
        ReplyTooLarge(const ReplyTooLarge&) = default;
        CORVANE_EXCEPTION_COPIES(ReplyTooLarge)

        void message(ExceptionMsg& msg) const override;
    };

    class AlreadyRunningException : public Exception
    {
    public:
        AlreadyRunningException(const CodeLocation& location, std::uint32_t processId)
            : Exception(location), m_processId(processId)
        {
        }
        AlreadyRunningException(const AlreadyRunningException&) = default;
        CORVANE_EXCEPTION_COPIES(AlreadyRunningException)

        void message(ExceptionMsg& msg) const override;
        [[nodiscard]] std::uint32_t getProcessId() const { return m_processId; }

    private:
        std::uint32_t m_processId;
    };

    class NotRunningException : public Exception
    {
    public:
        explicit NotRunningException(const CodeLocation& location) : Exception(location) {}
        NotRunningException(const NotRunningException&) = default;
        CORVANE_EXCEPTION_COPIES(NotRunningException)

        void message(ExceptionMsg& msg) const override;
    };

    class NotInitialized : public Exception
    {
    public:
        explicit NotInitialized(const CodeLocation& location) : Exception(location) {}
        NotInitialized(const NotInitialized&) = default;
        CORVANE_EXCEPTION_COPIES(NotInitialized)

        void message(ExceptionMsg& msg) const override;
    };

    // Reply capacity reported when no request is held.
    static constexpr std::uint32_t defaultReplyCapacity = 0x20000;
    // Window messages of the instance window: a request (block handle, 0 or the requester's process id; with
    // 0 the block and reply event were duplicated into the instance marked inheritable, the mark the instance
    // takes them over by) and the interruption of a wait.
    static constexpr unsigned int requestMessage = 0x8000;
    static constexpr unsigned int interruptMessage = 0x8001;
    // Bytes of the request block before the request and reply data.
    static constexpr std::uint32_t headerSize = 12;

    // Without a name; setName binds one.
    ProgInstance() = default;
    explicit ProgInstance(const String& name);
    ProgInstance(const ProgInstance&) = delete;
    ProgInstance& operator=(const ProgInstance&) = delete;
    ~ProgInstance();

    // Binds the instance name; releases any state.
    void setName(const String& name);
    [[nodiscard]] const String& getName() const { return name.get(); }

    // Becomes the instance; AlreadyRunningException when the name is taken.
    void create();
    // Attaches to the running instance; NotRunningException when there is none.
    void open();

    // Sends a request to the instance and waits up to timeout ms (-1: no limit) for the reply, copied into
    // reply; returns its size. TimeoutException, or ReplyTooLarge when the reply exceeds the capacity.
    std::uint32_t request(const void* data, std::uint32_t size, void* reply, std::uint32_t capacity,
                          std::int32_t timeout);

    // The data of the next request (which stays held until sendReply), or null after timeout ms (-1: no
    // limit) or on an interruption. Runs on the thread that owns the instance window.
    void* waitForRequest(std::int32_t timeout);
    // True while a request is held (from waitForRequest to sendReply).
    [[nodiscard]] bool hasRequest() const;
    // Size of the held request's data; 0 when none is held.
    [[nodiscard]] std::uint32_t requestSize() const;
    // True when a message waits for the instance window.
    bool anyRequest();
    // Answers the held request with a copy of data; ReplyTooLarge beyond the requester's capacity.
    void sendReply(const void* data, std::uint32_t size);
    // Answers the held request with size bytes already written at its data pointer.
    void sendReply(std::uint32_t size);
    // The held request's reply capacity; defaultReplyCapacity when none is held or there is no state.
    [[nodiscard]] std::uint32_t replyCapacity() const;

    // True when the instance window belongs to the calling thread.
    [[nodiscard]] bool imOwner() const;
    // Waits up to ms (-1: no limit) for the instance's process to end; TimeoutException otherwise.
    void waitForTerminate(std::int32_t ms);
    // Ends the instance: the own process with exit code 0, another one with 255.
    void terminate();

    // Turns the instance into a detached copy of this program: returns in that copy, while the calling
    // process ends with 0 once the copy has taken over (or with the copy's exit code when it ends first).
    // AlreadyRunningException in the calling process when the copy ended because another process took the
    // instance in between.
    void enterDaemonMode();
    // True in the copy that enterDaemonMode left running.
    [[nodiscard]] bool isDaemon() const;

    // The instance window (null without state).
    [[nodiscard]] void* getWindow() const;

private:
    ProgInstanceState& needState(const char* function) const;
    void releaseState();
    bool acceptRequest(ProgInstanceState& state, const void* message);

    OptionalValue<String> name;
};

// The process id of the instance of this name, 0 when none runs; its window goes to *window when asked.
std::uint32_t findRunningInstance(const String& name, void** window = nullptr);

} // namespace Corvane
