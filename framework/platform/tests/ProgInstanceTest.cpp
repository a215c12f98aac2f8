// Single instances: named instances across processes, requests and replies through shared blocks, waits,
// termination, refusal of request blocks that do not fit their view, and the low-integrity attributes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "ChildRun.h"
#include "InstanceRequest.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/String.h"
#include "framework/platform/ProgInstance.h"
#include "framework/platform/SecurityAttributes_t.h"

using namespace Corvane;
using InstanceTest::RawRequest;
using InstanceTest::RunningChild;
using InstanceTest::waitUntil;

namespace
{

// The process id keeps test runs going on at the same time apart, and the tag keeps the tests of
// one run apart: process 4321 with the tag "end" gives "test-4321-end". A child process has
// another id, so it is given the finished name on its command line.
std::wstring uniqueName(const wchar_t* tag)
{
    return L"test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + tag;
}

// The text's UTF-8 bytes are copied by length, so zero characters inside it are kept. A null data
// pointer is swapped for an empty literal before std::string sees it.
std::string narrow(const String& text)
{
    const StringCore<char> utf8 = text.getUtf8();
    return std::string(utf8.getData() != nullptr ? utf8.getData() : "", utf8.getLength());
}

// An instance created and served on a thread of its own; each request goes to the handler, which answers
// it. The instance ends when the guard goes.
class ServedInstance
{
public:
    using Handler = std::function<void(ProgInstance&, const char* data, std::uint32_t size)>;

    // Returns only when the worker has created its instance or failed to, so window() is settled
    // from then on. The instance is built, created and served on one thread because Windows
    // delivers a window's messages to the thread that made it.
    ServedInstance(const std::wstring& name, const Handler& handler)
    {
        std::promise<HWND> created;
        std::future<HWND> window = created.get_future();
        // The name and the handler are copied because the thread runs on after the constructor
        // returns. The promise is taken by reference, as the constructor waits for its value.
        worker = std::thread(
            [name, handler, &created]
            {
                ProgInstance instance{String(name.c_str())};
                try
                {
                    instance.create();
                }
                catch (...)
                {
                    // An exception leaving the thread function would end the whole process. The
                    // null window lets the waiting constructor return and tells the test that
                    // there is no instance.
                    created.set_value(nullptr);
                    return;
                }
                created.set_value(static_cast<HWND>(instance.getWindow()));
                // The wait has no time limit, so the loop ends when an interruption makes it
                // return null. A handler has to answer before it returns: an unanswered request
                // stays held, and the next wait would hand out the same data again.
                while (const char* data = static_cast<const char*>(instance.waitForRequest(-1)))
                    handler(instance, data, instance.requestSize());
            });
        instanceWindow = window.get();
    }
    ServedInstance(const ServedInstance&) = delete;
    ServedInstance& operator=(const ServedInstance&) = delete;
    // The posted interruption gets the worker out of its endless wait. The join follows in either
    // case, since destroying a joinable std::thread ends the process. Whatever a handler captures
    // by reference must be declared before the guard, so that it is still there while the worker
    // finishes.
    ~ServedInstance()
    {
        if (instanceWindow != nullptr)
            PostMessageW(instanceWindow, ProgInstance::interruptMessage, 0, 0);
        worker.join();
    }

    [[nodiscard]] HWND window() const { return instanceWindow; }

private:
    std::thread worker;
    HWND instanceWindow = nullptr;
};

// Raises ReplyTooLarge when the reply is longer than the requester's capacity; the request then
// stays open and can still be answered.
void replyWith(ProgInstance& instance, const std::string& reply)
{
    instance.sendReply(reply.data(), static_cast<std::uint32_t>(reply.size()));
}

// Opens a client of its own for each call, so calls on different threads share nothing here. It
// waits up to a minute for the reply, and errors from open and request pass to the caller.
std::string ask(const std::wstring& name, const std::string& text, std::uint32_t capacity = 256)
{
    ProgInstance client{String(name.c_str())};
    client.open();
    std::string reply(capacity, '\0');
    const std::uint32_t size =
        client.request(text.data(), static_cast<std::uint32_t>(text.size()), reply.data(), capacity, 60000);
    // The buffer is as long as the capacity, so it is cut to the size that request returns: with
    // 256 bytes of room, the reply "got:/256" leaves 8.
    return reply.substr(0, size);
}

// ask for a thread: an error comes back as "!" and its message.
std::string askOnThread(const std::wstring& name, const std::string& text)
{
    // An exception leaving the function of a std::jthread would end the process. Returned as text,
    // it fails the caller's comparison instead and shows its message there.
    try
    {
        return ask(name, text);
    }
    catch (const Exception& e)
    {
        return "!" + narrow(e.getMessage());
    }
}

} // namespace

// Each row names the method that the error's location must report, so a check that reports its
// caller or a helper fails too. sendReply is listed twice, once for each overload.
TEST(ProgInstance, EveryOperationBeforeCreateOrOpenIsNotInitialized)
{
    ProgInstance instance{String(L"never-made")};
    char buffer[8] = {};
    const struct
    {
        const char* function;
        std::function<void()> call;
    } operations[] = {
        {"Corvane::ProgInstance::request", [&] { instance.request("x", 1, buffer, 8, 0); }},
        {"Corvane::ProgInstance::waitForRequest", [&] { instance.waitForRequest(0); }},
        {"Corvane::ProgInstance::anyRequest", [&] { instance.anyRequest(); }},
        {"Corvane::ProgInstance::sendReply", [&] { instance.sendReply("x", 1); }},
        {"Corvane::ProgInstance::sendReply", [&] { instance.sendReply(1); }},
        {"Corvane::ProgInstance::imOwner", [&] { (void)instance.imOwner(); }},
        {"Corvane::ProgInstance::waitForTerminate", [&] { instance.waitForTerminate(0); }},
        {"Corvane::ProgInstance::terminate", [&] { instance.terminate(); }},
        {"Corvane::ProgInstance::enterDaemonMode", [&] { instance.enterDaemonMode(); }},
    };
    for (const auto& operation : operations)
    {
        // The try block is inside the loop, so a method that does not raise is reported by name
        // and the remaining rows still run.
        try
        {
            operation.call();
            ADD_FAILURE() << operation.function << " did not raise";
        }
        catch (const ProgInstance::NotInitialized& e)
        {
            EXPECT_EQ(narrow(e.getMessage()), "Not initialized");
            EXPECT_STREQ(e.getLocation().function, operation.function);
        }
    }
    // The reply capacity can be asked for without an instance and then gives its default, 0x20000,
    // which is 131072 bytes.
    EXPECT_EQ(instance.replyCapacity(), 0x20000u);
}

TEST(ProgInstance, SecondCreateInAnotherProcessNamesTheFirstAndOpenNeedsAnInstance)
{
    const std::wstring name = uniqueName(L"twice");
    {
        // The inner block sets the lifetime of the first instance: its end destroys the object,
        // and the checks after it rely on the name being free.
        ProgInstance first{String(name.c_str())};
        first.create();
        void* window = nullptr;
        EXPECT_EQ(findRunningInstance(String(name.c_str()), &window), GetCurrentProcessId());
        EXPECT_EQ(window, first.getWindow());
        EXPECT_TRUE(first.imOwner());

        // The second create runs in a child process given the same name. The probe prints an error
        // as "!" and its message and exits with 1.
        const ChildRun::Result second = ChildRun::run(L"instanceprobe", L"create " + name);
        EXPECT_EQ(second.out,
                  "!Process is already running under pid: " + std::to_string(GetCurrentProcessId()) + "\n");
        EXPECT_EQ(second.exitCode, 1u);
    }

    // The first is gone with its object: nothing to open, and the name is free again.
    EXPECT_EQ(findRunningInstance(String(name.c_str())), 0u);
    ProgInstance client{String(name.c_str())};
    try
    {
        client.open();
        ADD_FAILURE() << "open found an instance";
    }
    catch (const ProgInstance::NotRunningException& e)
    {
        EXPECT_EQ(narrow(e.getMessage()), "Process is not running");
    }
    ProgInstance again{String(name.c_str())};
    // The client object still exists here, but its failed open does not hold the name.
    EXPECT_NO_THROW(again.create());
}

TEST(ProgInstance, AnswersRequestsOfOtherProcessesAndThreads)
{
    const std::wstring name = uniqueName(L"answer");
    ServedInstance served(name,
                          [](ProgInstance& instance, const char* data, std::uint32_t size)
                          {
                              // The request being handled no longer counts as waiting: anyRequest
                              // is about what the next wait would find, while hasRequest is about
                              // the one held.
                              EXPECT_FALSE(instance.anyRequest());
                              // The reply carries the capacity as the server sees it, so the tests
                              // can check that the requester's value arrived: 64 from the probe,
                              // 256 from ask.
                              replyWith(instance, "got:" + std::string(data, size) + "/" +
                                                      std::to_string(instance.replyCapacity()));
                          });
    ASSERT_NE(served.window(), nullptr);

    const ChildRun::Result other = ChildRun::run(L"instanceprobe", L"request " + name + L" hello 64");
    EXPECT_EQ(other.out, "got:hello/64\n");
    // The lengths are given because a plain literal would end at the zero character: 3 + 1 + 5
    // makes 9 bytes sent, and "got:" and "/256" add 8 for the 17 expected.
    EXPECT_EQ(ask(name, std::string("two\0parts", 9)), std::string("got:two\0parts/256", 17));
    // An empty request must still arrive as a non-null pointer with size 0, since null would end
    // the worker's loop.
    EXPECT_EQ(ask(name, ""), "got:/256");
}

TEST(ProgInstance, ReplyBeyondTheCapacityRaisesInServerAndRequester)
{
    const std::wstring name = uniqueName(L"toolarge");
    // Declared before the guard, so it outlives the worker that writes to it.
    bool serverRaised = false;
    ServedInstance served(name,
                          [&](ProgInstance& instance, const char*, std::uint32_t)
                          {
                              try
                              {
                                  replyWith(instance, "123456789"); // one more than the capacity of 8
                              }
                              catch (const ProgInstance::ReplyTooLarge& e)
                              {
                                  // hasRequest shows that the refused reply did not use up the
                                  // request, which is why the second sendReply can still answer
                                  // it.
                                  serverRaised =
                                      narrow(e.getMessage()) == "Reply too large" && instance.hasRequest();
                              }
                              instance.sendReply(9); // size only: the requester finds out
                          });

    try
    {
        ask(name, "x", 8);
        ADD_FAILURE() << "the requester took a reply beyond its capacity";
    }
    catch (const ProgInstance::ReplyTooLarge& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::ProgInstance::request");
    }
    // The worker sets this before it sends the size 9 that makes ask raise, so the value is
    // settled by now.
    EXPECT_TRUE(serverRaised);

    // The same from another process, answered by a size beyond the capacity.
    const std::wstring probeName = uniqueName(L"probe-toolarge");
    RunningChild probe(L"instanceprobe", L"create " + probeName);
    // The child creates its instance some time after it starts, and a request sent earlier would
    // find nothing to open.
    ASSERT_TRUE(waitUntil([&] { return findRunningInstance(String(probeName.c_str())) != 0; }));
    EXPECT_THROW(ask(probeName, "toolarge", 16), ProgInstance::ReplyTooLarge);
    // The probe still answers after the reply that was too large. "quit" comes last because the
    // probe ends after it, with exit code 0.
    EXPECT_EQ(ask(probeName, "quit"), "re:quit");
    EXPECT_EQ(probe.exitCode(60000), 0u);
}

TEST(ProgInstance, WaitForRequestEndsAfterItsTimeOutOnInterruptionOrWithARequest)
{
    const std::wstring name = uniqueName(L"wait");
    ProgInstance instance{String(name.c_str())};
    instance.create();
    EXPECT_EQ(instance.waitForRequest(50), nullptr);

    // The message is already queued when the wait starts, so the wait without a limit returns at
    // once. anyRequest counts a pending interruption as well, and the wait takes it off the queue.
    PostMessageW(static_cast<HWND>(instance.getWindow()), ProgInstance::interruptMessage, 0, 0);
    EXPECT_TRUE(instance.anyRequest());
    EXPECT_EQ(instance.waitForRequest(-1), nullptr);
    EXPECT_FALSE(instance.anyRequest());

    // A timed wait that gets a request must not leave its timer behind for the next wait.
    std::string first;
    std::jthread requester([&] { first = askOnThread(name, "first"); });
    // The timed wait starts only once the request has arrived, so its 100 ms cannot run out first.
    ASSERT_TRUE(waitUntil([&] { return instance.anyRequest(); }));
    char* data = static_cast<char*>(instance.waitForRequest(100));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, instance.requestSize()), "first");
    EXPECT_EQ(instance.waitForRequest(100), data); // held until answered
    // The typed zero selects the overload that takes only a size. An empty reply still releases
    // the requester, whose ask then returns an empty string.
    instance.sendReply(std::uint32_t{0});
    requester.join();
    EXPECT_EQ(first, "");

    std::string second;
    std::jthread later(
        [&]
        {
            Sleep(400); // past the first wait's period
            second = askOnThread(name, "second");
        });
    // A timer left from one of the 100 ms waits would fire before the request comes at 400 ms and
    // end this wait with null.
    data = static_cast<char*>(instance.waitForRequest(-1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, instance.requestSize()), "second");
    // Request and reply share the same memory, so the answer can be written over the request and
    // sent by size alone: "second" becomes "okcond", of which 2 bytes are the reply.
    std::copy_n("ok", 2, data);
    instance.sendReply(2);
    later.join();
    EXPECT_EQ(second, "ok");
}

TEST(ProgInstance, EndsAnotherInstanceAndARequestToAVanishedOneTimesOut)
{
    const std::wstring name = uniqueName(L"end");
    RunningChild probe(L"instanceprobe", L"create " + name);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(waitUntil([&] { return findRunningInstance(String(name.c_str())) != 0; }));

    ProgInstance instance{String(name.c_str())};
    instance.open();
    EXPECT_FALSE(instance.imOwner());
    EXPECT_EQ(ask(name, "ping"), "re:ping");
    try
    {
        instance.enterDaemonMode();
        ADD_FAILURE() << "an attached process entered daemon mode";
    }
    catch (const ErrorMessageException& e)
    {
        EXPECT_EQ(narrow(e.getMessage()), "Access denied");
    }
    // The probe is still running, so the wait has to run out. This shows that the later wait
    // succeeds because of terminate.
    EXPECT_THROW(instance.waitForTerminate(100), ProgInstance::TimeoutException);

    instance.terminate();
    EXPECT_NO_THROW(instance.waitForTerminate(60000));
    EXPECT_EQ(probe.exitCode(60000), 255u);

    char reply[16];
    try
    {
        // The instance was opened while the probe lived and is used again after its end. The
        // request then fails with a timeout after 300 ms, not with NotRunningException.
        instance.request("x", 1, reply, sizeof reply, 300);
        ADD_FAILURE() << "a vanished instance answered";
    }
    catch (const ProgInstance::TimeoutException& e)
    {
        EXPECT_EQ(narrow(e.getMessage()), "Timeout exception");
    }
}

TEST(ProgInstance, RefusesRequestBlocksWhoseSizesPassTheView)
{
    const std::wstring name = uniqueName(L"bounds");
    ProgInstance instance{String(name.c_str())};
    instance.create();
    const HWND window = static_cast<HWND>(instance.getWindow());
    // The bytes of the block behind its header. Request size and reply capacity are each held to
    // this limit, not their sum, because both use the same bytes.
    const std::uint32_t room = RawRequest::blockSize - ProgInstance::headerSize;
    const struct
    {
        // The rows go past the limit by one byte or by a huge value. 0xFFFFFFFF also catches a
        // check that adds the header size in 32 bits, where the sum wraps round to a small number.
        std::uint32_t size, capacity;
        bool passOwnId;
    } refused[] = {
        {0x10000000, 16, false}, {room + 1, 16, false}, {16, 0x7FFFFFFF, false},
        {16, room + 1, false},   {room + 1, 16, true},  {16, 0xFFFFFFFF, true},
    };
    for (const auto& row : refused)
    {
        RawRequest block('X');
        block.set(row.size, row.capacity, "hello");
        ASSERT_TRUE(block.post(window, GetCurrentProcessId(), row.passOwnId));
        // A refused block is never handed out, so the wait gives null, no request is held and the
        // requester's event stays unset.
        EXPECT_EQ(instance.waitForRequest(200), nullptr) << row.size << " " << row.capacity;
        EXPECT_FALSE(instance.hasRequest());
        EXPECT_FALSE(block.answered(0));
    }

    // Sizes that fill the view exactly are accepted, through both ways of passing the handles.
    for (const bool passOwnId : {false, true})
    {
        RawRequest block('X');
        block.set(room, room, "hello");
        ASSERT_TRUE(block.post(window, GetCurrentProcessId(), passOwnId));
        char* data = static_cast<char*>(instance.waitForRequest(60000));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(instance.requestSize(), room);
        EXPECT_EQ(instance.replyCapacity(), room);
        EXPECT_EQ(std::string(data, 5), "hello");
        instance.sendReply("fine", 4);
        EXPECT_TRUE(block.answered(60000));
        EXPECT_EQ(block.replySize(), 4u);
        // The reply starts where the request did, so "fine" replaces the first four bytes of
        // "hello".
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 4), "fine");
    }
}

TEST(ProgInstance, LeavesItsOwnHandlesAloneWhenARequestNamesThem)
{
    const std::wstring name = uniqueName(L"foreign");
    ProgInstance instance{String(name.c_str())};
    instance.create();
    const HWND window = static_cast<HWND>(instance.getWindow());
    // A mutex is a valid handle of this process but neither a section nor an event, so it can
    // stand in the wrong place for both.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);

    // A block handle that is no section, and a reply event that is no event.
    RawRequest block;
    block.set(4, 16, "ping");
    block.setEventValue(mutex);
    // Posted directly instead of through post, so the message carries a handle value of the
    // instance's own process, not one handed over for it.
    ASSERT_TRUE(PostMessageW(window, ProgInstance::requestMessage, reinterpret_cast<WPARAM>(mutex), 0));
    EXPECT_EQ(instance.waitForRequest(200), nullptr);
    HANDLE ownSection = nullptr;
    // This time the section is real and only the event named in its block is wrong. The message
    // gets a second handle, so the block keeps its own.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), block.getSection(), GetCurrentProcess(), &ownSection, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(PostMessageW(window, ProgInstance::requestMessage, reinterpret_cast<WPARAM>(ownSection), 0));
    EXPECT_EQ(instance.waitForRequest(200), nullptr);

    DWORD flags = 0;
    // GetHandleInformation fails for a closed handle, so success shows that the mutex is still
    // open. Nobody owns it, so the wait takes it at once, and it has to be released again.
    EXPECT_TRUE(GetHandleInformation(mutex, &flags));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);

    // A section and an event of the instance's own, named as if a requester had handed them over: neither
    // is mapped, answered or closed.
    RawRequest own;
    own.set(4, 16, "ping");
    own.setEventValue(own.getEvent());
    ASSERT_TRUE(
        PostMessageW(window, ProgInstance::requestMessage, reinterpret_cast<WPARAM>(own.getSection()), 0));
    EXPECT_EQ(instance.waitForRequest(200), nullptr);
    EXPECT_FALSE(instance.hasRequest());
    EXPECT_TRUE(GetHandleInformation(own.getSection(), &flags));
    EXPECT_TRUE(GetHandleInformation(own.getEvent(), &flags));
    EXPECT_FALSE(own.answered(0));

    // A request handed over as a requester does it still comes through.
    RawRequest handed;
    handed.set(4, 16, "ping");
    // The same contents get through when post hands them over, so the refusals above depend on
    // whose handles they are and leave the instance able to serve.
    ASSERT_TRUE(handed.post(window, GetCurrentProcessId()));
    ASSERT_NE(instance.waitForRequest(60000), nullptr);
    instance.sendReply("pong", 4);
    EXPECT_TRUE(handed.answered(60000));
}

TEST(SecurityAttributes, LowIntegrityLabelOrNoDescriptor)
{
    SecurityAttributes_t low;
    EXPECT_EQ(low.get()->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(low.get()->bInheritHandle);
    ASSERT_TRUE(low.hasDescriptor());
    EXPECT_TRUE(IsValidSecurityDescriptor(low.get()->lpSecurityDescriptor));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    // The call also succeeds for a descriptor without a SACL, so the present flag and the pointer
    // are both checked before the list is read.
    ASSERT_TRUE(GetSecurityDescriptorSacl(low.get()->lpSecurityDescriptor, &present, &sacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(sacl, nullptr);
    ASSERT_EQ(sacl->AceCount, 1);
    ACE_HEADER* ace = nullptr;
    ASSERT_TRUE(GetAce(sacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    const auto* label = reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    // No-write-up bars writers below the object's level. With the label at low, a low-integrity
    // process can still write to the object.
    EXPECT_EQ(label->Mask, static_cast<DWORD>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    // SidStart is the first DWORD of a SID that runs on past the structure, so its address is the
    // address of the SID.
    const PSID sid = const_cast<DWORD*>(&label->SidStart);
    // The count is asserted first because index 0 is valid only if there is at least one
    // sub-authority.
    ASSERT_EQ(*GetSidSubAuthorityCount(sid), 1);
    EXPECT_EQ(*GetSidSubAuthority(sid, 0), static_cast<DWORD>(SECURITY_MANDATORY_LOW_RID));
    const HANDLE labelled = CreateEventW(low.get(), FALSE, FALSE, nullptr);
    EXPECT_NE(labelled, nullptr);
    CloseHandle(labelled);

    // A descriptor that cannot be made leaves default security, and the objects are still made.
    SecurityAttributes_t broken(L"S:(not a descriptor)");
    EXPECT_FALSE(broken.hasDescriptor());
    const HANDLE plain = CreateEventW(broken.get(), FALSE, FALSE, nullptr);
    EXPECT_NE(plain, nullptr);
    CloseHandle(plain);
    // The constructor turns the same failure into default security, while the static function
    // reports it by raising ErrNoException.
    EXPECT_THROW(SecurityAttributes_t::createSecurityDesc(L"S:(not a descriptor)"), ErrNoException);
}
