// SolverFeasibility: decides before a search that no state it can reach holds a target match and every
// required name, so that an impossible install ends at once instead of at the search's budget. Works on
// the solver's index and its starting state; owns only its marks.
//
// A state the search reaches keeps what the search keeps: a package it installs had its requirements met
// and no conflict with what was present, and its name no other version; a package goes only when nothing
// present requires it, or for a newer version that every present dependent accepts. So a present package
// has its requirements met, but for those a starting one lacked from the start and has not left since; no
// two present packages conflict unless both are starting ones, and a name holds one version unless the
// starting state held several. A starting package that cannot be in the goal and has no newer version that
// can goes by a removal at last, which waits until everything requiring it has gone: those starting
// packages leave for a while, and all their requirements bind when they come back. The goal's names and
// versions are narrowed from there until a name that must be present has no version left. A version goes
// when one of its binding requirements has no possible version left that it does not conflict with; a
// name must be present when it is the target's, a required one, or required by every possible version of
// a name that must be; it then keeps only the versions those requirements accept, and everything
// conflicting with its only version goes.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

class SolverFeasibility
{
public:
    SolverFeasibility(const SolverIndex& index, const SolverStates& states) : m_index(index), m_states(states)
    {
    }

    // True when no reachable state holds the target with the required names (never for a target that is
    // installed already or has no candidate).
    bool targetImpossible();
    // For an install that keeps what is installed: no goal state the search reaches scores below this.
    // Each name that must be present counts its best possible version, each other starting name the
    // better of that and its taking away. A goal holds no package beside one that replaces it (as far as
    // what packages replace is known): here such pairs conflict.
    std::int64_t lowerBound();

private:
    // Narrows the goal's names and versions until nothing changes; false when a name that must be present
    // has no possible version.
    bool narrow();
    // The requirements of starting packages that the start lacks, and the starting versions per name.
    void markStart();
    // The names that must be present (required ones, the target's) and the target's versions; false
    // when a required name has no version at all.
    bool markGoal();
    // Drops every version with a binding requirement that no possible version meets; true when any went.
    bool dropUnmetVersions();
    // Binds every requirement of the starting packages that leave for a while; true when any did.
    bool markLeavers();
    // Narrows a name that must be present; false when it has no possible version left.
    bool narrowName(std::uint32_t g, bool& changed);
    // Counts, per name, the possible versions of g that require it by a binding requirement.
    std::uint32_t countNeeds(std::uint32_t g, std::uint32_t& only);
    void markAccepted(std::uint32_t g, std::uint32_t versions, std::uint32_t h);
    void keepAccepted(std::uint32_t h, bool& changed);
    bool conflicts(std::uint32_t c, std::uint32_t m) const;

    const SolverIndex& m_index;
    const SolverStates& m_states;
    std::vector<std::uint8_t> m_unmet; // requirements the start lacks, not binding yet
    enum Leaving : std::uint8_t
    {
        stays,   // may stay all along
        leaves,  // leaves for a while
        removed, // leaves by a removal at last: its dependents leave too
    };
    std::vector<Leaving> m_left;               // per starting package
    std::vector<std::uint32_t> m_leavers;      // leaving ones with a newer version that may be in the goal
    std::vector<std::uint8_t> m_startVersions; // per name, the starting versions (0, 1, 2 = several)
    std::vector<std::uint8_t> m_possible;
    std::vector<std::uint8_t> m_must;
    // Per name of a must-be-present name's requirements: how many possible versions require it (the last
    // one that counted it), and the versions any of them accepts (marked with the stamp of the current name).
    std::vector<std::uint32_t> m_needCount;
    std::vector<std::uint32_t> m_needBy;
    std::vector<std::uint32_t> m_needStamp;
    std::vector<std::uint32_t> m_acceptStamp;
    std::vector<std::uint32_t> m_needGroups;
    std::uint32_t m_stamp = 0;
    bool m_replacesConflict = false;
};

} // namespace TrmSetup
