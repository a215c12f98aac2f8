// One object of type T per thread, made on the thread's first request and kept in its thread-local table
// with a deleter, so the table deletes it when the thread ends. The slot index is held by one static
// holder per type, made at start-up at the latest and released at exit; after that getInstance gives null.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/StdFactory.h"
#include "framework/platform/ITLSTable.h"
#include "framework/platform/TLSHooks.h"

namespace Corvane
{

template <class T, class Factory = StdFactory> class ThreadObj
{
public:
    // Deletes a thread's object when its table goes.
    class ObjectFactory : public IThreadVarDelete
    {
    public:
        void deleteValue(void* value) override
        {
            Factory::template Factory<T>::destroy(static_cast<T*>(value));
        }
    };

    ThreadObj(const ThreadObj&) = delete;
    ThreadObj& operator=(const ThreadObj&) = delete;

    // The calling thread's object, made when its table has none; null once the holder has been released.
    static T* getInstance()
    {
        if (released.load())
            return nullptr;
        ThreadObj& h = holder();
        ITLSTable& table = getTLS();
        if (void* present = table.get(h.index))
            return static_cast<T*>(present);
        T* made = Factory::template Factory<T>::create();
        try
        {
            table.remove(h.index);
            table.set(h.index, made, &h.deleter);
        }
        catch (...)
        {
            Factory::template Factory<T>::destroy(made);
            throw;
        }
        return made;
    }

    // Allocates the slot (call from a static initialiser); returns the index.
    static std::uint32_t prepare() { return holder().index; }
    static bool isReleased() { return released.load(); }

private:
    ThreadObj() : index(getTLSAllocator().alloc()) {}
    ~ThreadObj()
    {
        released.store(true);
        try
        {
            getTLSAllocator().free(index);
        }
        catch (...)
        {
        }
    }

    static ThreadObj& holder()
    {
        static ThreadObj theHolder;
        return theHolder;
    }

    static inline constinit std::atomic<bool> released{false};

    std::uint32_t index;
    ObjectFactory deleter;
};

} // namespace Corvane
