// Lazy singletons: one creation under racing threads, retry after a failed constructor, and the exit-time
// clean-up order, checked in a child process that records its destructors in a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "framework/core/LazyInit.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/SystemHooks.h"

using namespace Corvane;

namespace
{

// --- racing creation ---------------------------------------------------------------------------

volatile LONG slowConstructions = 0;

struct Slow
{
    Slow()
    {
        InterlockedIncrement(&slowConstructions);
        Sleep(50); // keep the second thread spinning on state 1
        value = 42;
    }
    int value = 0;
};

Slow& getSlow()
{
    static constinit LazySingleton<Slow, false> record;
    return record.get();
}

DWORD WINAPI callGetSlow(LPVOID out)
{
    *static_cast<Slow**>(out) = &getSlow();
    return 0;
}

TEST(LazyInit, RacingThreadsCreateOnce)
{
    Slow* seen[2] = {nullptr, nullptr};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = CreateThread(nullptr, 0, &callGetSlow, &seen[i], 0, nullptr);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    EXPECT_EQ(slowConstructions, 1);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->value, 42);
}

// --- a constructor that raises --------------------------------------------------------------------

int flakyAttempts = 0;

struct Flaky
{
    Flaky()
    {
        if (++flakyAttempts == 1)
            throw std::runtime_error("first attempt fails");
    }
};

TEST(LazyInit, FailedConstructionLetsTheNextCallConstruct)
{
    static constinit LazySingleton<Flaky, false> record;
    EXPECT_THROW(record.get(), std::runtime_error);
    EXPECT_FALSE(record.isCreated());
    Flaky* first = &record.get();
    EXPECT_TRUE(record.isCreated());
    EXPECT_EQ(&record.get(), first);
    EXPECT_EQ(flakyAttempts, 2);
}

TEST(LazyInit, DefaultAllocatorIsOneInstance)
{
    EXPECT_EQ(&getDefaultAlloc(), &getDefaultAlloc());
    EXPECT_EQ(&getDefaultAlloc(), static_cast<IRuntimeAlloc*>(&StdAlloc::getInstance()));
    EXPECT_EQ(&chooseAlloc(nullptr), &getDefaultAlloc());
}

TEST(LazyInit, GuardWordStates)
{
    std::atomic<long> state{0};
    EXPECT_TRUE(_intr::lazyInitBegin(state));
    EXPECT_EQ(state, 1);
    _intr::lazyInitEnd(state, 2);
    EXPECT_FALSE(_intr::lazyInitBegin(state));
    EXPECT_EQ(state, 2);
}

// --- exit-time clean-up (child process) -------------------------------------------------------------

const char* const childOutVar = "CORVANE_LAZYINIT_OUT";

void record(const char* line)
{
    const char* path = std::getenv(childOutVar);
    if (path == nullptr)
        return;
    if (FILE* f = std::fopen(path, "a"))
    {
        std::fputs(line, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

template <char Name> struct Named
{
    Named() {}
    ~Named() noexcept(false)
    {
        const char text[] = {'~', Name, 0};
        record(text);
    }
};

template <class T> T& instance()
{
    static constinit LazySingleton<T> rec;
    return rec.get();
}

// Its clean-up raises: dropped, and the older records are still cleaned.
struct Throwing
{
    ~Throwing() noexcept(false)
    {
        record("~E");
        throw std::runtime_error("clean-up fails");
    }
};

// Its clean-up creates D, which is cleaned in the next pass.
struct CreatesD
{
    ~CreatesD()
    {
        record("~C");
        instance<Named<'D'>>();
    }
};

// Destroyed after the runner has finished: the singleton it creates needs a second run of the runner.
struct LateUser
{
    ~LateUser()
    {
        if (std::getenv(childOutVar) != nullptr)
        {
            record("~late");
            instance<Named<'F'>>();
            // The default allocator is never cleaned up: late destructors still free into it.
            IRuntimeAlloc& alloc = getDefaultAlloc();
            void* block = alloc.alloc(64);
            alloc.dealloc(block, 64);
        }
    }
};
LateUser lateUser; // constructed before any singleton registers, so destroyed after the runner

// Eight different singletons registering at the same moment must all be listed.
template <int I> struct Racer
{
    Racer() { Sleep(5); }
    ~Racer()
    {
        const char text[] = {'~', 'r', static_cast<char>('0' + I), 0};
        record(text);
    }
};

template <int I> DWORD WINAPI createRacer(LPVOID)
{
    instance<Racer<I>>();
    return 0;
}

template <int... I> void raceRegistrations(std::integer_sequence<int, I...>)
{
    HANDLE threads[] = {CreateThread(nullptr, 0, &createRacer<I>, nullptr, 0, nullptr)...};
    WaitForMultipleObjects(sizeof...(I), threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
}

// The debugger output of the core: record its text too.
void recordDebugOutput(const char* raw)
{
    std::string text(raw);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    record(text.c_str());
}

TEST(LazyInitChild, CreateSingletons)
{
    if (std::getenv(childOutVar) == nullptr)
        GTEST_SKIP() << "runs as the child of LazyInit.ExitCleanupOrder";
    setDebugOutputHook(&recordDebugOutput);
    raceRegistrations(std::make_integer_sequence<int, 8>());
    instance<Named<'A'>>();
    instance<Throwing>();
    instance<Named<'B'>>();
    instance<CreatesD>();
    record("created");
}

std::vector<std::string> runChild()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    char tempDir[MAX_PATH];
    GetTempPathA(MAX_PATH, tempDir);
    char outPath[MAX_PATH];
    GetTempFileNameA(tempDir, "lzy", 0, outPath);
    DeleteFileA(outPath);

    SetEnvironmentVariableA(childOutVar, outPath);
    std::string cmd = std::string("\"") + exe + "\" --gtest_filter=LazyInitChild.*";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(childOutVar, nullptr);
    std::vector<std::string> lines;
    if (!started)
        return lines;
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    std::ifstream in(outPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    in.close();
    DeleteFileA(outPath);
    return lines;
}

TEST(LazyInit, ExitCleanupOrder)
{
    std::vector<std::string> lines = runChild();
    // The racers registered in some order, before A: they come last in the first pass, each once.
    ASSERT_GE(lines.size(), 13u);
    std::vector<std::string> racers(lines.begin() + 5, lines.begin() + 13);
    std::sort(racers.begin(), racers.end());
    EXPECT_EQ(racers, (std::vector<std::string>{"~r0", "~r1", "~r2", "~r3", "~r4", "~r5", "~r6", "~r7"}));
    lines.erase(lines.begin() + 5, lines.begin() + 13);
    // Newest first; E's failure is dropped; D (made by C's clean-up) goes in a later pass;
    // F, made after the runner finished, is still cleaned by a new run.
    // The two memory-check lines come last of all.
    const std::vector<std::string> expected = {"created",
                                               "~C",
                                               "~B",
                                               "~E",
                                               "~A",
                                               "~D",
                                               "~late",
                                               "~F",
                                               "DUMP LEAKS: Checking memory after all objects are destroyed.",
                                               "DUMP LEAKS: Check is complete."};
    EXPECT_EQ(lines, expected);
}

} // namespace
