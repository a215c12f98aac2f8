// SolverCycle: whether and why an install cannot come, when the reason is that packages need each other. A
// requirement is met only by what is present before the package comes, so packages whose requirements
// can be met only by one another can never be installed. Decides over a plan's index and starting state
// (before a search), and names the packages from the solver's source cache; the identities belong to the
// source.
#pragma once

#include <vector>

#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSourceCache.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

class SolverCycle
{
public:
    // True when no match of the index's target can come in any order from the starting state: a package
    // comes when it is present at the start, or when each of its requirements has a match that comes. A
    // state the search or the greedy plan reaches holds only packages that come.
    static bool keepsOutTarget(const SolverIndex& index, const SolverStates& states);
    // The packages that need each other in the order each needs the next, the first one nearest the
    // target; empty when a candidate of the target could be installed in some order from the state (the
    // plan then failed for another reason: a conflict, a newer version, a name that must stay).
    static std::vector<const PackageID_t*> find(const PackageReference_t& target,
                                                const PackageIDRefSet_t& state, SolverSourceCache& answers,
                                                ISolverSource_t& source);
    // As find, and when a candidate of the target could come: packages that need each other among those
    // the candidates reach through any candidate of their requirements, nearest the target first; empty
    // when every package reached can come.
    static std::vector<const PackageID_t*> inReach(const PackageReference_t& target,
                                                   const PackageIDRefSet_t& state, SolverSourceCache& answers,
                                                   ISolverSource_t& source);
    // "'a 1.0' and 'b 1.0' need each other", "'a 1.0', 'b 1.0' and 'c 1.0' need each other", or
    // "'a 1.0' needs itself".
    static Corvane::String text(const std::vector<const PackageID_t*>& cycle);
};

} // namespace TrmSetup
