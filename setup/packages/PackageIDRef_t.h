// PackageIDRef_t: a candidate as the solver sees it: a pointer to an identity held by a repository map
// (never owned) and the weight its source gave it. PackageIDRefOrder is the solver's set order.
#pragma once

#include "framework/core/KeyOrder.h"
#include "framework/core/Set.h"
#include "setup/packages/PackageID_t.h"

namespace TrmSetup
{

struct PackageIDRef_t
{
    const PackageID_t* id = nullptr;
    double weight = 0.0;

    PackageIDRef_t() = default;
    PackageIDRef_t(const PackageID_t* identity, double w) : id(identity), weight(w) {}

    // Equal when the identities are; the weight takes no part.
    bool operator==(const PackageIDRef_t& other) const { return PackageID_t::compare(*id, *other.id) == 0; }
};

// Names descending by code unit, within a name the oldest version first (the map order reversed).
struct PackageIDRefOrder
{
    static int compare(const PackageIDRef_t& a, const PackageIDRef_t& b)
    {
        return PackageID_t::compare(*b.id, *a.id);
    }
    // A name alone, as a key to seek: before every version of it (which follow one another).
    static int compare(const Corvane::String& name, const PackageIDRef_t& b)
    {
        return Corvane::StringOrder::compare(b.id->name.getConstStr(), name.getConstStr()) > 0 ? 1 : -1;
    }
    bool operator()(const PackageIDRef_t& a, const PackageIDRef_t& b) const { return compare(a, b) < 0; }
};

using PackageIDRefSet_t = Corvane::Set<PackageIDRef_t, PackageIDRefOrder>;

// Whether the set holds a version of the package name (a name that packages only implement is none).
inline bool holdsPackageNamed(const PackageIDRefSet_t& set, const Corvane::String& name)
{
    auto it = set.seek(name);
    return it.hasItems() &&
           Corvane::StringOrder::compare(it.getNext().id->name.getConstStr(), name.getConstStr()) == 0;
}

} // namespace TrmSetup
