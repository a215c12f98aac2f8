// DownloadNames_t: the file names that the downloads of one plan get in their folder (the plan's download
// folder, or the folder of command d). An archive is stored under the identity's file name, a dot and its
// location (command d keeps the location alone while that is free), an extra under the identity's file name,
// a dot and its target; a name that an earlier file of the plan or a reserved name may share (TakenNames_t)
// is numbered after the identity's file name instead. Each package's names are decided once, by the first
// call for it, and read back by the later ones: plan execution finds the files where the downloads put them.
#pragma once

#include "framework/core/ArrayRef.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/Map.h"
#include "framework/core/String.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageRecord_t.h"
#include "setup/packages/TakenNames_t.h"

namespace TrmSetup
{

class DownloadNames_t
{
public:
    struct Files
    {
        // Empty when the archive is not downloaded.
        Corvane::String archive;
        // One per extra download, in the record's order.
        Corvane::AutoArrayT<Corvane::String> extras;
    };

    // Forgets every name given out; the reserved names are never given out.
    void reset(Corvane::ArrayRef<const wchar_t* const> reserved);
    // The names of the package's files: the archive's first (when withArchive; with keepLocation its own
    // name first), then the extras' in order. A package named before keeps its names.
    const Files& name(const PackageID_t& id, const PackageRecord_t& record, bool withArchive,
                      bool keepLocation);

private:
    // The first free name: the location itself when keepLocation, else the numbered names in turn.
    Corvane::String claim(const Corvane::String& stem, const Corvane::String& rest, bool keepLocation);

    Corvane::Map<PackageID_t, Files, PackageIDOrder> named;
    TakenNames_t taken;
};

} // namespace TrmSetup
