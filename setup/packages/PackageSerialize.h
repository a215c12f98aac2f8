// Exchange routines of the package types' members that the stream has no token for: 64-bit sizes,
// reference lists, download lists and name sets. Each is written once for both directions.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/Writer_t.h"

namespace TrmSetup
{

struct PackageReference_t;
struct PackageDownloadRef_t;

// Package names in code-unit order (manualPkgs, postponed).
using NameSet_t = Corvane::Set<Corvane::String, Corvane::StringOrder>;

// Decimal digits of an unsigned 64-bit number. Reading: no digits read 0; a value beyond 64 bits raises
// InvalidNumberFormatException (never wraps).
bool readUnsigned64(Reader_t& reader, std::uint64_t& value);
void writeUnsigned64(Writer_t& writer, std::uint64_t value);

// A 64-bit size as a section value.
struct Size64Field
{
    std::uint64_t& value;

    template <class Ser> void serialize(Ser& ser)
    {
        if constexpr (Ser::isReading)
            readUnsigned64(ser.getStream(), value);
        else
            writeUnsigned64(ser.getStream(), value);
    }
};

// An array of reference strings. Reading appends (the list is emptied first) and parses each string;
// a string that is no reference raises the parser's error.
void serializeArray(Reader_t& reader, Corvane::AutoArrayT<PackageReference_t>& list);
void serializeArray(Writer_t& writer, Corvane::AutoArrayT<PackageReference_t>& list);

// An array of download records, items separated by ",", no section around an item (PackageDownloadRef_t.h).
template <class Ser> void serializeArray(Ser& ser, Corvane::AutoArrayT<PackageDownloadRef_t>& list);

// An array of names. Reading empties the set first; a repeated name is stored once.
void serializeNameSet(Reader_t& reader, NameSet_t& names);
void serializeNameSet(Writer_t& writer, NameSet_t& names);

// A reference list as a section value.
struct RefListField
{
    Corvane::AutoArrayT<PackageReference_t>& list;

    template <class Ser> void serialize(Ser& ser) { serializeArray(ser.getStream(), list); }
};

// A download list as a section value.
struct DownloadListField
{
    Corvane::AutoArrayT<PackageDownloadRef_t>& list;

    template <class Ser> void serialize(Ser& ser) { serializeArray(ser, list); }
};

// A name set as a section value.
struct NameSetField
{
    NameSet_t& names;

    template <class Ser> void serialize(Ser& ser) { serializeNameSet(ser.getStream(), names); }
};

} // namespace TrmSetup
