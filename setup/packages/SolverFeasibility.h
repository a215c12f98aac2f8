// SolverFeasibility: decides before a search that no state it can reach holds a target match and every
// required name, so that an impossible install ends at once instead of at the search's budget, and bounds
// the score of the goals it can reach, so that a search with a plan in hand ends when none can beat it.
// Works on the solver's index and its starting state; owns only its marks.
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

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSourceCache.h"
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
    // installed already or has no candidate), also when no order brings a target match in because packages
    // it needs need each other (SolverCycle).
    bool targetImpossible();
    // For an install that keeps what is installed: no goal state the search reaches scores below this.
    // Each name that must be present counts its best possible version, each other starting name the
    // better of that and its taking away. A goal holds no package beside one that replaces it (as far as
    // what packages replace is known): here such pairs conflict.
    std::int64_t lowerBound();
    // The same for a search that has a plan in hand taking nothing away, over the goals it reaches that
    // beat the plan: those take no installed name away either, so a starting name whose versions the
    // search cannot change keeps its starting one, and a name that a required version asks for counts
    // with it (see keptCosts).
    std::int64_t keptBound(SolverSourceCache& answers, ISolverSource_t& source);

private:
    // The start's marks and the goal's names and versions, narrowed (as they bind the bounds); false
    // without a target match or when no goal is possible.
    bool narrowGoal();
    // Narrows the goal's names and versions until nothing changes; false when a name that must be present
    // has no possible version.
    bool narrow();
    // The requirements of starting packages that the start lacks, and the starting versions per name.
    void markStart();
    // The names that must be present (required ones, the target's) and the target's versions; false
    // when a required name has no version at all.
    bool markGoal();
    // Drops every version with a binding requirement that no possible version meets; true when any went.
    // Looks only at the versions marked dirty: the others' requirements keep the matches they had.
    bool dropUnmetVersions();
    // v is no longer possible: its name and the versions requiring it are looked at again.
    void dropVersion(std::uint32_t v);
    // Binds every requirement of the starting packages that leave for a while; true when any did.
    bool markLeavers();
    // Narrows a name that must be present; false when it has no possible version left.
    bool narrowName(std::uint32_t g, bool& changed);
    // Counts, per name, the possible versions of g that require it by a binding requirement.
    std::uint32_t countNeeds(std::uint32_t g, std::uint32_t& only);
    void markAccepted(std::uint32_t g, std::uint32_t versions, std::uint32_t h);
    void keepAccepted(std::uint32_t h, bool& changed);
    bool conflicts(std::uint32_t c, std::uint32_t m) const;
    // The positions such a search may install (m_reach) and the names whose versions it may change
    // (m_movable): the target's matches; every starting version of a name it may change; the matches of a
    // requirement of one of those unless the requirement always holds (a match is a starting version of a
    // name it cannot change, which the install does not replace); a name may change when it had several
    // starting versions or one of its other versions may be installed.
    void markReach(SolverSourceCache& answers, ISolverSource_t& source);
    void reach(std::uint32_t c);
    void setMovable(std::uint32_t g);
    void require(std::uint32_t c, std::uint32_t r);
    void reachReplaced(std::uint32_t c);
    // Bans the versions a starting package that stays does not accept of a name it asks for; true when
    // any was banned.
    bool banUnaccepted();
    // Whether v may be present in a goal that beats the plan.
    [[nodiscard]] bool usable(std::uint32_t v) const;
    // The names in a forest along binding requirements on one name: each name's cost counts that of the
    // names below it, so that a version's cost carries what its requirements force on the names it asks.
    std::int64_t keptCosts();
    void buildForest();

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
    // Per version: a requirement of it lost a possible match, or became binding, since its last check;
    // per name: a version of it went, or a requirement of one became binding, since it was last narrowed.
    std::vector<std::uint8_t> m_dirty;
    std::vector<std::uint8_t> m_dirtyName;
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
    std::vector<std::uint8_t> m_reach;
    std::vector<std::uint8_t> m_banned;
    std::vector<std::uint8_t> m_movable;
    std::vector<std::uint32_t> m_work;
    std::vector<const ISolverSource_t::RefList*> m_replaces; // of the positions reached, read once
    // Requirements of positions reached that wait for a name to become movable: per name, a list through
    // m_waiting; those of a name that became movable, to check again.
    struct Waiting
    {
        std::uint32_t candidate;
        std::uint32_t requirement;
        std::uint32_t next;
    };
    std::vector<std::uint32_t> m_waitHead;
    std::vector<Waiting> m_waiting;
    std::vector<std::uint32_t> m_recheck;
    // The forest of keptCosts: names in the order they were reached (a name after its parent), each name's
    // children, and the costs: per position with what it forces below it, per name at its least.
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_childBegin;
    std::vector<std::uint32_t> m_children;
    std::vector<std::int64_t> m_cost;
    std::vector<std::int64_t> m_base;
    std::vector<std::int64_t> m_forced;
};

} // namespace TrmSetup
