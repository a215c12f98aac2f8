// SolverPart: the part of the wide domain one plan uses: the starting state, and every package the plan
// can put in, with what those require. A plan changes only what it can reach from its target: a package it
// can install, a present package that stands in the way (a newer version, a conflict, a package replaced,
// a dependent that holds on to a version replaced), and a present package it can remove with the present
// packages that depend on it, which may then come back. A requirement of a package the plan can install is
// followed to its candidates unless a present package meets it that always stays. So the packages outside
// the part never enter the search, and their relations are never asked. Works on the solver's kept
// SolverWideIndex, which it grows; owns only its marks.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/SolverSourceCache.h"
#include "setup/packages/SolverWideIndex.h"

namespace TrmSetup
{

class SolverPart
{
public:
    // How far a plan reaches: from a target; everything (an install without a target: every present
    // package can go and come back, and every requirement is followed); or only the starting state (an
    // uninstall without a target, which only removes).
    enum class Reach : std::uint8_t
    {
        target,
        everything,
        installed,
    };

    explicit SolverPart(SolverSourceCache& answers) : m_answers(answers) {}

    // The part for the plan from state towards the target's candidates, with the packages of seed that
    // state lacks as packages the plan can put in. In the order reached (sortKept puts it in set order),
    // each with the smallest weight reported for it and the identity that brought it (the state's unless a
    // smaller weight was reported). A requirement met by nothing any source offers, of a package of the
    // part, raises SolverPackageNotFoundException_t unless raiseMissing is false (such a package then
    // never comes in).
    void find(SolverWideIndex& wide, const PackageIDRefSet_t& state, const PackageIDRefSet_t& seed,
              const std::vector<PackageIDRef_t>& candidates, Reach how, ISolverSource_t& source,
              std::vector<SolverWideIndex::Kept>& kept, bool raiseMissing = true);

    // What the last find found: the state's members (in the state's order) as positions in the wide
    // index, with the weights the state gives them, and the candidates, and each reached member's identity
    // and weight in the part.
    [[nodiscard]] const std::vector<std::uint32_t>& startPositions() const { return m_startAt; }
    [[nodiscard]] const std::vector<double>& startWeights() const { return m_startWeights; }
    [[nodiscard]] const std::vector<std::uint32_t>& candidatePositions() const { return m_candidateAt; }
    [[nodiscard]] const PackageIDRef_t& keptAs(std::uint32_t m) const { return m_keptAs[m]; }
    // A present package that stands in the way of a package the plan can install (against): a dependent
    // that holds on to an older version of its name, one it conflicts with, or a present package that
    // requires one in the way (against). Another version of theirs may not stand in the way.
    struct InWay
    {
        enum class Why : std::uint8_t
        {
            pin,
            conflict,
            need,
        };
        std::uint32_t member;
        std::uint32_t against;
        Why why;
    };
    // Each reason once per member and what it stands against, in the order found.
    [[nodiscard]] const std::vector<InWay>& inWay() const { return m_inWay; }

private:
    enum Mark : std::uint8_t
    {
        inStart = 1,
        reached = 2,
        canInstall = 4, // may be put in: its relations count
        canRemove = 8,  // a present package that may be removed
        canGo = 16,     // a present package that may be replaced by another version
        standing = 32,  // a present package in inWay()
    };
    enum class Task : std::uint8_t
    {
        install,
        remove,
        gone,
    };
    struct Held
    {
        std::uint32_t req;
        std::uint32_t next;
    };

    void grow();
    [[nodiscard]] bool has(std::uint32_t m, std::uint8_t mark) const { return (m_marks[m] & mark) != 0; }
    void reach(std::uint32_t m, double weight, const PackageID_t* startId);
    void mayInstall(std::uint32_t m);
    // A present package the search can take up: it may be removed, and come back.
    void takeUp(std::uint32_t m);
    void mayGo(std::uint32_t m);
    void install(std::uint32_t x);
    void versions(std::uint32_t x);
    void pinnedBy(std::uint32_t older, std::uint32_t newer);
    void standsInWay(std::uint32_t m, std::uint32_t against, InWay::Why why);
    // Calls each with every requirement of the state's members that m meets, in the order the wide index
    // lists them.
    template <class Each> void forPresentRequirers(std::uint32_t m, Each each);
    void forgetRequirers(std::uint32_t owner);
    void replaced(std::uint32_t x);
    void dependents(std::uint32_t x);
    void requirements(std::uint32_t x);
    void release(std::uint32_t r);
    void releaseHeld(std::uint32_t holder);
    void unmet();
    void unmetOfState();
    [[nodiscard]] bool unmetInStart(std::uint32_t r) const;
    [[nodiscard]] bool stays(std::uint32_t m) const { return has(m, inStart) && !has(m, canRemove | canGo); }
    void checkMissing(const std::vector<std::uint32_t>& members);

    SolverSourceCache& m_answers;
    SolverWideIndex* m_wide = nullptr;
    ISolverSource_t* m_source = nullptr;
    bool m_holding = true;
    bool m_logged = false;
    std::vector<std::uint8_t> m_marks;
    std::vector<PackageIDRef_t> m_keptAs;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint8_t> m_released;  // per requirement
    std::vector<std::uint32_t> m_heldHead; // per member: its list of requirements it holds
    std::vector<Held> m_held;
    std::vector<std::pair<Task, std::uint32_t>> m_work;
    std::vector<std::uint32_t> m_startAt;
    std::vector<double> m_startWeights;
    std::vector<std::uint32_t> m_stateIndex; // per member of the state: its place in it
    // The requirements of the state's members that no member meets, in the state's order (unmetOfState):
    // those of the last find's state, mended for the members that came and went since, as most plans of a
    // solver start from nearly the same state.
    std::vector<std::uint32_t> m_unmet;
    std::vector<std::uint32_t> m_lastStart;
    std::vector<std::uint8_t> m_inLast; // per member: in the last find's state
    std::vector<std::uint32_t> m_recheck;
    std::uint64_t m_lastEpoch = UINT64_MAX;
    // forPresentRequirers' lists, kept from find to find from the second find on the same positions, for a
    // large state: a member's list is valid while its stamp is the generation. A member that comes or goes
    // makes the lists of what its requirements match stale.
    struct RequirersOf
    {
        std::uint32_t at = 0;
        std::uint32_t count = 0;
        std::uint32_t stamp = 0;
    };
    bool m_keepRequirers = false;
    std::vector<std::uint32_t> m_requirers;
    std::vector<RequirersOf> m_requirersOf;
    std::uint32_t m_requirersGeneration = 1;
    std::vector<std::uint32_t> m_candidateAt;
    std::vector<InWay> m_inWay;
    std::vector<std::uint32_t> m_installable;
    // find's lists, kept for their room: what a build of the domain asks first, and the seed's members the
    // state lacks.
    std::vector<std::uint32_t> m_first;
    std::vector<std::uint32_t> m_extra;
    // Per member, the tick at which it became installable and at which its install was looked at (0: not).
    std::vector<std::uint32_t> m_installableAt;
    std::vector<std::uint32_t> m_installedAt;
    std::uint32_t m_tick = 0;
};

} // namespace TrmSetup
