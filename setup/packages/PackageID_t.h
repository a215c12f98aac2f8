// PackageID_t: the identity of one package version {name, version}; a plain value sharing its texts.
// PackageIDOrder orders the package maps: names ascending by code unit, then the newest version first.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

struct PackageID_t
{
    Corvane::String name;
    Corvane::String version;

    PackageID_t() = default;
    PackageID_t(const Corvane::String& packageName, const Corvane::String& packageVersion)
        : name(packageName), version(packageVersion)
    {
    }

    // -1 when a sorts before b: names by code unit (a proper prefix first), then versions newest first.
    static int compare(const PackageID_t& a, const PackageID_t& b);

    // "name version".
    [[nodiscard]] Corvane::String toString() const;
    // toString with every character that is not a letter or a digit replaced by '_'.
    [[nodiscard]] Corvane::String toFileName() const;

    // Same name, and versions that count as the same.
    bool operator==(const PackageID_t& other) const { return compare(*this, other) == 0; }
};

struct PackageIDOrder
{
    static int compare(const PackageID_t& a, const PackageID_t& b) { return PackageID_t::compare(a, b); }
    bool operator()(const PackageID_t& a, const PackageID_t& b) const { return compare(a, b) < 0; }
};

} // namespace TrmSetup
