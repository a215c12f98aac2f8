// Test helper: logs through the default output (standard error) from the main thread, from a nested
// function and from a second framework thread; prints the second thread's id in base 36 ("thread <id>")
// and, from the destructor of an object destroyed after the log output, "static done" on standard output.
// With the argument "race" two framework threads and the main thread log 200 records each at once.
// With the argument "cleanup" it runs the exit clean-up of the lazily made objects (the log output among
// them) itself, logs once more and says "cleanup done".
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "framework/core/ICloneable.h"
#include "framework/core/IMessage.h"
#include "framework/core/LazyInit.h"
#include "framework/core/String.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Thread.h"

using namespace Corvane;

namespace
{

void say(const char* text)
{
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
}

// Made before everything else, so it is destroyed after the log output and the formatter's slot.
struct LateLogger
{
    ~LateLogger()
    {
        LogObject log(CORVANE_LOC("LogChild::LateLogger::~LateLogger"));
        log.error("after the output %1") << 42;
        say("static done\r\n");
    }
} lateLogger __attribute__((init_priority(101)));

void nested()
{
    LogObject log(CORVANE_LOC("LogChild::nested"));
    log.warning("nested \xc3\xbc\xe2\x82\xac %1") << String(L"arg");
}

class ThreadBody : public IMessage<void>
{
public:
    void operator()() const override
    {
        LogObject log(CORVANE_LOC("LogChild::ThreadBody::run"));
        log.info("from thread");
        char text[64];
        unsigned id = GetCurrentThreadId();
        char digits[32];
        int n = 0;
        do
        {
            const unsigned d = id % 36;
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
            id /= 36;
        } while (id != 0);
        int k = 0;
        for (const char* p = "thread "; *p; ++p)
            text[k++] = *p;
        while (n > 0)
            text[k++] = digits[--n];
        text[k++] = '\r';
        text[k++] = '\n';
        text[k] = 0;
        say(text);
    }
    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<ThreadBody>(); }
    ICloneable* clone() const override { return new ThreadBody(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

class RaceBody : public IMessage<void>
{
public:
    void operator()() const override
    {
        LogObject log(CORVANE_LOC("LogChild::RaceBody::run"));
        for (int i = 0; i < 200; ++i)
            log.info("record %1 of a racing thread with some text to make the line longer") << i;
    }
    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<RaceBody>(); }
    ICloneable* clone() const override { return new RaceBody(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wcscmp(argv[1], L"race") == 0)
    {
        Thread::current();
        Thread first, second;
        first.start(RaceBody());
        second.start(RaceBody());
        RaceBody()();
        first.join();
        second.join();
        return 0;
    }
    {
        LogObject log(CORVANE_LOC("LogChild::main"));
        log.info("first %1 of %2") << 1 << 2;
        nested();
        Thread thread;
        thread.start(ThreadBody());
        thread.join();
        log.at(__LINE__).info("after the thread");
    }
    if (argc > 1 && std::wcscmp(argv[1], L"cleanup") == 0)
    {
        SingletonCleanup::runAll();
        LogObject log(CORVANE_LOC("LogChild::afterCleanup"));
        log.error("after the clean-up");
        say("cleanup done\r\n");
    }
    return 0;
}
