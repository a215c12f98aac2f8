// Iterator over the entries of a folder (or the matches of a name pattern), one entry at a time.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

namespace Corvane
{

class IDirectoryIterator : public RefCntObj
{
public:
    // Entry types of the record.
    static constexpr std::uint32_t typeFile = 0;
    static constexpr std::uint32_t typeFolder = 1;
    static constexpr std::uint32_t typeDots = 5;

    // The current entry's record; valid until the next step.
    class IFileInformation
    {
    public:
        virtual ~IFileInformation() {}
        ConstStringT<wchar_t> folder;
        ConstStringT<wchar_t> name;
        std::uint32_t type = 0;
        bool hidden = false;
    };

    // Last access time: whole days since 1 January 1970 (UTC) and milliseconds of that day.
    struct Time
    {
        std::int32_t days;
        std::int32_t milliseconds;
    };

    // Moves to the next entry; true when positioned on one.
    virtual bool getNext() = 0;
    virtual void close() = 0;
    virtual std::uint64_t size() = 0;
    virtual const IFileInformation& info() = 0;
    virtual Time time() = 0;
    // 3 read-write, 1 read, 2 write, 0 none.
    virtual unsigned int access() = 0;
    virtual RefCntPtr<IDirectoryIterator> openFolder() = 0;
    virtual String fullPath() = 0;
    virtual ~IDirectoryIterator() noexcept(false) {}
};

} // namespace Corvane
