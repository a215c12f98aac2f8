// The two layouts of packages.inf: the state file of an installation ("repository" holding "packages",
// "manualPkgs", "postponed") and a repository's index ("packages"). Top-level sections are found by
// name; a record whose names would become unsafe paths is refused and reported, the rest loads.
#pragma once

#include "framework/core/Exception.h"
#include "setup/packages/PackageMap.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/Writer_t.h"

namespace TrmSetup
{

// Told about every record that a load refuses (the load goes on without it).
class IRecordErrorSink
{
public:
    virtual ~IRecordErrorSink() = default;
    virtual void recordRefused(const PackageID_t& id, const Corvane::Exception& reason) = 0;
};

// The package collection: "[", per package its name, version and record sections, "]". Reading empties
// the map first; the first record of an identity wins; refused records go to errors.
void serializePackageMap(Reader_t& reader, PackageMap_t& map, IRecordErrorSink& errors);
void serializePackageMap(Writer_t& writer, PackageMap_t& map);

// Index: one top-level section "packages". Loading empties the map; a file without "packages" (a state
// file, an empty file) gives no packages. Any syntax error raises and leaves the map empty.
void saveIndex(Writer_t& writer, const PackageMap_t& map);
void loadIndex(Reader_t& reader, PackageMap_t& map, IRecordErrorSink& errors);

// State file. Loading empties the three members, then reads the sections in whatever order they stand
// (unknown ones are skipped). A file with none of the three (an index) is an empty state; an empty file
// (or one of white space only), a file with some but not all of them, a section twice or stray text
// raises. On any error the members are left empty.
void saveState(Writer_t& writer, const PackageMap_t& packages, const NameSet_t& manual,
               const NameSet_t& postponed);
void loadState(Reader_t& reader, PackageMap_t& packages, NameSet_t& manual, NameSet_t& postponed,
               IRecordErrorSink& errors);

} // namespace TrmSetup
