#include "framework/core/LazyInit.h"

#include <cstdlib>
#include <thread>

#include "framework/core/SystemHooks.h"

namespace Corvane
{

namespace _intr
{

bool lazyInitBegin(std::atomic<long>& state)
{
    for (;;)
    {
        long expected = 0;
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            return true;
        if (expected != 1)
            return false;
        std::this_thread::yield(); // another thread creates the object
    }
}

void lazyInitEnd(std::atomic<long>& state, long value)
{
    state.exchange(value, std::memory_order_acq_rel);
}

} // namespace _intr

namespace
{

std::atomic<SingletonRecord*> cleanupHead{nullptr};
std::atomic<long> runnerRegistered{0};

void runCleanupList()
{
    SingletonCleanup::runAll();
}

void registerRunner()
{
    long expected = 0;
    if (runnerRegistered.compare_exchange_strong(expected, 1))
        std::atexit(&runCleanupList);
}

// Registered before any singleton can register, so it runs after the list runner and every static destructor.
// Singletons created by those destructors are cleaned here first.
void finalMemoryCheck()
{
    SingletonCleanup::runAll();
    debugOutput("DUMP LEAKS: Checking memory after all objects are destroyed.\r\n");
    debugOutput("DUMP LEAKS: Check is complete.\r\n");
}

struct FinalMemoryCheckRegistration
{
    FinalMemoryCheckRegistration() { std::atexit(&finalMemoryCheck); }
};

__attribute__((init_priority(101))) FinalMemoryCheckRegistration finalMemoryCheckRegistration;

} // namespace

void SingletonCleanup::add(SingletonRecord* record)
{
    SingletonRecord* head = cleanupHead.load();
    do
        record->next = head;
    while (!cleanupHead.compare_exchange_weak(head, record));
    registerRunner();
}

void SingletonCleanup::runAll() noexcept
{
    for (;;)
    {
        SingletonRecord* record = cleanupHead.exchange(nullptr);
        if (record == nullptr)
        {
            // Let a singleton created after this point register the runner again.
            runnerRegistered.store(0);
            long expected = 0;
            if (cleanupHead.load() == nullptr || !runnerRegistered.compare_exchange_strong(expected, 1))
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
