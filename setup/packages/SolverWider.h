// SolverWider: the part an install is planned again over when its first plan finds none or takes installed
// names away. It also holds every version of the names taken away (another version may fit where the one
// installed cannot stay), and of the names of the installed packages in the way of the part's installs
// the newer versions that no longer stand against one of the packages their name's packages stand
// against: updated with the target, those may stay. Reads the solver's pieces; keeps only the room of its
// list.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverPart.h"
#include "setup/packages/SolverSourceCache.h"
#include "setup/packages/SolverStates.h"
#include "setup/packages/SolverWideIndex.h"

namespace TrmSetup
{

class SolverWider
{
public:
    // Adds those versions to wider (the seed of the plan just made): the names taken away from the working
    // copy's state when found, the packages in the way of the last part.
    void widen(const SolverIndex& index, const SolverStates& states, const SolverWideIndex& wide,
               const SolverPart& part, SolverSourceCache& answers, ISolverSource_t& source, bool found,
               PackageIDRefSet_t& wider);

    // Some installed package in the way of the part's installs has a name every result must hold.
    static bool holdsRequired(const SolverPart& part, const SolverWideIndex& wide,
                              const std::vector<std::uint32_t>& requiredWideNames);

private:
    // Version v no longer stands against what a package of its name stood against: it accepts a newer
    // version it was pinning out, does not conflict, or needs no package that was in the way.
    static bool fitsAgainst(const PackageID_t& v, const PackageID_t& against, SolverPart::InWay::Why why,
                            SolverSourceCache& answers, ISolverSource_t& source);

    std::vector<SolverPart::InWay> m_reasons; // widen's, by name
};

} // namespace TrmSetup
