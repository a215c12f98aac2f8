// PackageReference_t: a package name with a version constraint (relation and version), as manifests, the
// state file and the command line write it: "name" or "name (>= 1.2)". A plain value sharing its texts.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"
#include "setup/packages/PackageID_t.h"

namespace TrmSetup
{

struct PackageReference_t
{
    // Relation codes: a candidate version v satisfies version r when compareVersions(v, r) is as named.
    enum : std::int32_t
    {
        relLess = 0,      // "<"   -1
        relLessEq = 1,    // "<="  not +1
        relEqual = 2,     // "="   0
        relGreater = 3,   // ">"   +1
        relGreaterEq = 4, // ">="  not -1; also the relation of a bare name
        relNotEqual = 5,  // "<>"  not 0
    };

    Corvane::String name;
    Corvane::String version; // empty: any version
    std::int32_t relation = relGreaterEq;

    PackageReference_t() = default;
    PackageReference_t(const PackageID_t& id, std::int32_t rel)
        : name(id.name), version(id.version), relation(rel)
    {
    }
    PackageReference_t(const Corvane::String& n, std::int32_t rel, const Corvane::String& v)
        : name(n), version(v), relation(rel)
    {
    }

    // Reads "name" or "name (op version)"; InvalidParamException(1, "Unable parse reference") for any
    // other text, or (1, "Parser error") for an operator outside the table.
    static PackageReference_t parse(Corvane::ConstStringT<wchar_t> text);
    static PackageReference_t parse(const Corvane::String& text);
    static std::int32_t parseRelation(Corvane::ConstStringT<wchar_t> op);
    // The operator text of a relation code; empty outside the table.
    static Corvane::ConstStringT<wchar_t> relationText(std::int32_t relation);

    // "name (op version)"; the name alone for a bare reference (relation ">=" and no version). A relation
    // other than ">=" with an empty version is written "name (op )", which parses back to the same.
    [[nodiscard]] Corvane::String toString() const;
    // Same name (code units) and the relation holds between the identity's version and this version.
    [[nodiscard]] bool match(const PackageID_t& id) const;
    // The relation holds between the identity's version and this version; for an identity known to have
    // this name.
    [[nodiscard]] bool matchVersion(const PackageID_t& id) const;
};

} // namespace TrmSetup
