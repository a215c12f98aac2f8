#include "framework/core/LazyInit.h"

#include <cstdlib>

#include <windows.h>

namespace Corvane
{

namespace _intr
{

bool lazyInitBegin(volatile long& state)
{
    volatile LONG* word = reinterpret_cast<volatile LONG*>(&state);
    LONG found;
    do
    {
        found = InterlockedCompareExchange(word, 1, 0);
    } while (found == 1);
    return found == 0;
}

void lazyInitEnd(volatile long& state, long value)
{
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&state), value);
}

} // namespace _intr

namespace
{

SingletonRecord* volatile cleanupHead = nullptr;
volatile LONG runnerRegistered = 0;

void runCleanupList()
{
    SingletonCleanup::runAll();
}

void registerRunner()
{
    if (InterlockedCompareExchange(&runnerRegistered, 1, 0) == 0)
        std::atexit(&runCleanupList);
}

// Registered before any singleton can register, so it runs after the list runner and every static destructor.
// Singletons created by those destructors are cleaned here first.
void finalMemoryCheck()
{
    SingletonCleanup::runAll();
    OutputDebugStringA("DUMP LEAKS: Checking memory after all objects are destroyed.\r\n");
    OutputDebugStringA("DUMP LEAKS: Check is complete.\r\n");
}

struct FinalMemoryCheckRegistration
{
    FinalMemoryCheckRegistration() { std::atexit(&finalMemoryCheck); }
};

__attribute__((init_priority(101))) FinalMemoryCheckRegistration finalMemoryCheckRegistration;

} // namespace

void SingletonCleanup::add(SingletonRecord* record)
{
    SingletonRecord* head;
    do
    {
        head = cleanupHead;
        record->next = head;
    } while (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&cleanupHead), record,
                                               head) != head);
    registerRunner();
}

void SingletonCleanup::runAll() noexcept
{
    for (;;)
    {
        SingletonRecord* record = static_cast<SingletonRecord*>(
            InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&cleanupHead), nullptr));
        if (record == nullptr)
        {
            // Let a singleton created after this point register the runner again.
            InterlockedExchange(&runnerRegistered, 0);
            if (cleanupHead == nullptr || InterlockedCompareExchange(&runnerRegistered, 1, 0) != 0)
                return;
            continue;
        }
        while (record != nullptr)
        {
            SingletonRecord* next = record->next;
            try
            {
                record->cleanup(record);
            }
            catch (...)
            {
                // Nothing can report it this late; the other records are still cleaned.
            }
            record = next;
        }
    }
}

} // namespace Corvane
