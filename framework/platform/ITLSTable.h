// Thread-local storage: one table of records per thread, indexed by slots that an ITLSAllocator hands out.
// A record owns its value when it has a deleter.
#pragma once

#include <cstdint>

namespace Corvane
{

// Deletes the value of a thread-local record.
class IThreadVarDelete
{
public:
    virtual void deleteValue(void* value) = 0;

protected:
    ~IThreadVarDelete() = default;
};

struct TLSRecord
{
    void* value = nullptr;
    IThreadVarDelete* deleter = nullptr;
};

class ITLSTable
{
public:
    // Sees every record before clear deletes them.
    class IVisitor
    {
    public:
        virtual void visit(std::uint32_t index, void* value, IThreadVarDelete* deleter) = 0;

    protected:
        ~IVisitor() = default;
    };

    // The value at index; null beyond the table.
    virtual void* get(std::uint32_t index) const = 0;
    // Deletes an old value that has a deleter, then stores. Nothing happens for a null value and deleter
    // beyond the table; otherwise the table grows to index + 1 records.
    virtual void set(std::uint32_t index, void* value, IThreadVarDelete* deleter) = 0;
    // Deletes the value through its deleter and zeroes the record.
    virtual void remove(std::uint32_t index) = 0;
    // Deletes every value.
    virtual ~ITLSTable() noexcept(false) {}
    // Shows every record to the visitor (may be null), deletes all values (last first), empties the table.
    virtual void clear(IVisitor* visitor) = 0;
    virtual std::uint32_t getCount() const = 0;
};

} // namespace Corvane
