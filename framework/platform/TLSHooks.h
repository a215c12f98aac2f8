// The process-wide thread-local storage hooks: getTLS gives the calling thread's table, getTLSAllocator the
// index allocator. Until the first framework thread object exists they return one static table and one
// static allocator (single-thread mode); the master thread installs its own hooks and restores these at exit.
//
// A slot used by a class is made on first use and, at the latest, by a static initialiser in the SAME source
// file as the class's functions: any use of the class links that object file and its initialiser into a
// static program, and threads started after start-up have room for the slot in their tables:
//     std::uint32_t mySlot() { static TLSSlot slot; return slot.getIndex(); }   // freed at exit
//     const std::uint32_t mySlotAtStartUp = mySlot();
#pragma once

#include <cstdint>

#include "framework/platform/ITLSAllocator.h"
#include "framework/platform/ITLSTable.h"

namespace Corvane
{

using TLSTableHook = ITLSTable& (*)();
using TLSAllocatorHook = ITLSAllocator& (*)();

// The calling thread's table and the index allocator, through the hooks in force.
ITLSTable& getTLS();
ITLSAllocator& getTLSAllocator();

// Read and replace the hooks; each setter returns the previous hook. Replace them only while one thread runs.
TLSTableHook getTLSHook();
TLSTableHook setTLSHook(TLSTableHook hook);
TLSAllocatorHook getTLSAllocatorHook();
TLSAllocatorHook setTLSAllocatorHook(TLSAllocatorHook hook);

// The single-thread hooks (the static table and allocator, built on first use).
ITLSTable& singleThreadTLS();
ITLSAllocator& singleThreadTLSAllocator();

// Allocates a slot at construction and frees it at exit (through the allocator in force then).
// Define one as a static next to the code that uses the slot.
class TLSSlot
{
public:
    TLSSlot();
    ~TLSSlot();
    TLSSlot(const TLSSlot&) = delete;
    TLSSlot& operator=(const TLSSlot&) = delete;

    [[nodiscard]] std::uint32_t getIndex() const { return index; }
    [[nodiscard]] void* get() const { return getTLS().get(index); }
    void set(void* value, IThreadVarDelete* deleter = nullptr) { getTLS().set(index, value, deleter); }
    void remove() { getTLS().remove(index); }

private:
    std::uint32_t index;
};

} // namespace Corvane
