// Thread-local table over an array of records: TLSTable<StdAlloc> grows on the heap, TLSTable<InBlockAlloc>
// lives in a block handed to it (a started thread's stack) and raises AllocatorLimitException past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/InBlockAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/platform/ITLSTable.h"

namespace Corvane
{

// Records are indexed by slot, and a slot past the end reads as null, so the table grows only when
// something is stored there. A value goes to its deleter when it is replaced, removed or cleared,
// or when the table is destroyed; without a value or a deleter there is no call.
template <class Alloc> class TLSTable : public ITLSTable
{
public:
    TLSTable() = default;
    // InBlockAlloc: the records live in the caller's block.
    TLSTable(void* block, std::size_t bytes) : records(block, bytes) {}
    TLSTable(const TLSTable&) = delete;
    TLSTable& operator=(const TLSTable&) = delete;
    ~TLSTable() noexcept(false) override { deleteAll(); }

    void* get(std::uint32_t index) const override
    {
        return index < records.getCount() ? records[index].value : nullptr;
    }

    void set(std::uint32_t index, void* value, IThreadVarDelete* deleter) override
    {
        if (index >= records.getCount())
        {
            // Emptying a slot that has no record needs no growth, which in a fixed block could
            // raise an exception.
            if (value == nullptr && deleter == nullptr)
                return;
            // Index 6 in a table of 4 makes 7 records, the new ones empty.
            records.resize(static_cast<std::size_t>(index) + 1, TLSRecord());
        }
        TLSRecord old = records[index];
        // The slot is emptied before the deleter runs: a deleter that reads it gets null, and one
        // that raises leaves an empty record, not a pointer to a deleted value.
        records[index] = TLSRecord();
        if (old.deleter != nullptr && old.value != nullptr)
            old.deleter->deleteValue(old.value);
        // Indexed afresh, because the deleter may have set a higher slot and so moved the array.
        records[index].value = value;
        records[index].deleter = deleter;
    }

    void remove(std::uint32_t index) override
    {
        if (index >= records.getCount())
            return;
        TLSRecord old = records[index];
        records[index] = TLSRecord();
        if (old.deleter != nullptr && old.value != nullptr)
            old.deleter->deleteValue(old.value);
    }

    void clear(IVisitor* visitor) override
    {
        // The visitor sees the values before their deleters run.
        if (visitor != nullptr)
            for (std::size_t i = 0; i < records.getCount(); ++i)
                visitor->visit(static_cast<std::uint32_t>(i), records[i].value, records[i].deleter);
        deleteAll();
    }

    std::uint32_t getCount() const override { return static_cast<std::uint32_t>(records.getCount()); }

private:
    // Last first; a raising deleter does not keep the others from running.
    void deleteAll()
    {
        bool failed = false;
        // i is tested before it is decremented, so three records go in the order 2, 1, 0 and an
        // empty table skips the loop.
        for (std::size_t i = records.getCount(); i-- > 0;)
        {
            TLSRecord old = records[i];
            records[i] = TLSRecord();
            if (old.deleter != nullptr && old.value != nullptr)
            {
                try
                {
                    old.deleter->deleteValue(old.value);
                }
                catch (...)
                {
                    failed = true;
                }
            }
        }
        records.clear();
        (void)failed;
    }

    AutoArrayT<TLSRecord, Alloc> records;
};

} // namespace Corvane
