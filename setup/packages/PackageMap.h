// The ordered containers over package identities: the package map and the source map of a repository
// (names ascending, newest version first) and the name iterator that walks the versions of one name.
#pragma once

#include "framework/core/Map.h"
#include "framework/core/String.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageRecord_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/Versions.h"

namespace TrmSetup
{

using PackageMap_t = Corvane::Map<PackageID_t, PackageRecord_t, PackageIDOrder>;
using SourceMap_t = Corvane::Map<PackageID_t, Corvane::String, PackageIDOrder>;

// The entries of one name, newest version first. The map must not change while the iterator is used.
class PackageNameIter
{
public:
    using Pair = PackageMap_t::Pair;

    PackageNameIter(const PackageMap_t& map, const Corvane::String& packageName)
        : name(packageName), it(map.seek(PackageID_t(packageName, versionLatest())))
    {
    }

    [[nodiscard]] bool hasItems() { return it.hasItems() && it.peek().key.name == name; }
    Pair& getNext() { return it.getNext(); }
    Pair& peek() { return it.peek(); }

private:
    Corvane::String name;
    PackageMap_t::Iterator it;
};

} // namespace TrmSetup
