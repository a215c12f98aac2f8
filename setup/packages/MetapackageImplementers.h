// MetapackageImplementers: the package the metapackage of each implemented name and version requires.
// Where several packages implement one, a requirement on it has to pick one of them: the first in map
// order that can be installed in some order from the repository alone (each of its requirements met by a
// package that can; a metapackage can when one of its implementers can), so that an implementer among
// packages that need each other does not hide one that can come whatever the names; where none can, the
// first. An identity the repository holds as a package of its own gets no metapackage.
#pragma once

#include <vector>

#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageMap.h"
#include "setup/packages/PackageReference_t.h"

namespace TrmSetup
{

struct MetapackageImplementer
{
    PackageID_t implemented;               // the metapackage's identity
    const PackageMap_t::Pair* implementer; // the package it requires
    const PackageReference_t* implements;  // that package's entry for it
};

// One entry per implemented identity the map lacks, in the map order of their first implementers.
std::vector<MetapackageImplementer> metapackageImplementers(const PackageMap_t& packages);

} // namespace TrmSetup
