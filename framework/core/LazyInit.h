// Lazily created process-wide singletons: a three-state guard word, the static record of each singleton
// and the exit-time clean-up list that destroys them newest first. The records own their objects in place.
#pragma once

#include <atomic>
#include <new>

namespace Corvane
{

namespace _intr
{

// State word: 0 = not created, 1 = being created, 2 = ready.
// True when the caller has won the right to create the object (the word now reads 1);
// false when it is ready. Spins while another thread creates; takes over when that creation failed.
bool lazyInitBegin(std::atomic<long>& state);
// Stores the value with a full barrier.
void lazyInitEnd(std::atomic<long>& state, long value);

} // namespace _intr

// Record of one singleton, kept in static storage; the object follows it in the derived record.
struct SingletonRecord
{
    constexpr explicit SingletonRecord(void (*cleanupFn)(SingletonRecord*))
        : next(nullptr), cleanup(cleanupFn), state(0)
    {
    }

    SingletonRecord* next;
    void (*cleanup)(SingletonRecord*);
    std::atomic<long> state;
};

// The process-wide clean-up list; its runner is registered with the exit handlers on the first add.
class SingletonCleanup
{
public:
    // Registers a created singleton (newest first). Safe when two singletons register at once.
    static void add(SingletonRecord* record);
    // The list runner: cleans every record newest first, pass after pass, until the list stays empty.
    // A clean-up that raises is dropped and the others still run. After the last pass a later add
    // registers the runner again.
    static void runAll() noexcept;
};

// A singleton constructed in place on first use of get(). Registered singletons are destroyed at exit.
// Declare it as a function-local static: its constructor is constant, so it is ready before any code runs.
template <class T, bool Registered = true> class LazySingleton : public SingletonRecord
{
public:
    constexpr LazySingleton() : SingletonRecord(&cleanupRecord), storage{} {}
    LazySingleton(const LazySingleton&) = delete;
    LazySingleton& operator=(const LazySingleton&) = delete;

    T& get()
    {
        if (state.load(std::memory_order_acquire) != 2 && _intr::lazyInitBegin(state))
        {
            try
            {
                ::new (static_cast<void*>(storage)) T();
            }
            catch (...)
            {
                _intr::lazyInitEnd(state, 0);
                throw;
            }
            if (Registered)
                SingletonCleanup::add(this);
            _intr::lazyInitEnd(state, 2);
        }
        return object();
    }

    bool isCreated() const { return state.load(std::memory_order_acquire) == 2; }

private:
    T& object() { return *std::launder(reinterpret_cast<T*>(storage)); }

    static void cleanupRecord(SingletonRecord* record)
    {
        LazySingleton* self = static_cast<LazySingleton*>(record);
        try
        {
            self->object().~T();
        }
        catch (...)
        {
            _intr::lazyInitEnd(self->state, 0);
            throw;
        }
        _intr::lazyInitEnd(self->state, 0);
    }

    alignas(T) unsigned char storage[sizeof(T)];
};

} // namespace Corvane
