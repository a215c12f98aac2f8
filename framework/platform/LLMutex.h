// A plain critical section (recursive for its owner thread). Owns the system object.
#pragma once

namespace Corvane
{

class LLMutex
{
public:
    LLMutex();
    ~LLMutex();
    LLMutex(const LLMutex&) = delete;
    LLMutex& operator=(const LLMutex&) = delete;

    void lock();
    void unlock();

    // Holds the lock for a scope.
    class Hold
    {
    public:
        explicit Hold(LLMutex& m) : mutex(m) { mutex.lock(); }
        ~Hold() { mutex.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        LLMutex& mutex;
    };

private:
    alignas(void*) unsigned char section[64];
};

} // namespace Corvane
