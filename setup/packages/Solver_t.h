// Solver_t: the dependency solver. Turns a request about one package (install or uninstall) or about all
// packages into a plan of install and uninstall steps, asking an ISolverSource_t for everything it learns.
// It holds candidates by pointer into the source's maps: the source must not change while it is used, and
// the packages of the states it is given must outlive it (it keeps them from one plan to the next).
//
// The pieces, in the order a request passes them: SolverSourceCache (the source's answers, asked once),
// SolverWideIndex (every package met, with its relations, kept from one plan to the next), SolverPart (the
// part of it a plan reaches, and SolverWider the part it is made again over), SolverIndex (the rules of the
// plan's part by position), SolverStates and SolverChangeQueue (the states and the queue), SolverFeasibility,
// SolverGreedyPlan and SolverDropUnneeded (answers without a search), SolverSearch (the best-first search),
// then the plan. SolverDomain builds the whole wide domain when asked (buildDomain). Inside, the pieces use
// the standard containers: flat arrays indexed by position and hash tables, which the framework does not
// offer, with no allocator to pass along. The framework's sets stay where callers see them: the wide domain,
// the plan's state and the required names.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/AutoArrayT.h"
#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/SolverAction.h"
#include "setup/packages/SolverChangeQueue.h"
#include "setup/packages/SolverCycle.h"
#include "setup/packages/SolverDomain.h"
#include "setup/packages/SolverGreedyPlan.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverPart.h"
#include "setup/packages/SolverSearch.h"
#include "setup/packages/SolverSourceCache.h"
#include "setup/packages/SolverStates.h"
#include "setup/packages/SolverStats.h"
#include "setup/packages/SolverUpdateStep.h"
#include "setup/packages/SolverWideIndex.h"
#include "setup/packages/SolverWider.h"

namespace TrmSetup
{

class Solver_t
{
public:
    using Action = SolverAction;

    // One plan step: install or uninstall of a package held by value.
    struct ActionItemSt_t
    {
        Action action = Action::install;
        PackageID_t package;
    };

    // The caller's plan: the steps so far and the state they lead to (the starting state on input).
    struct Plan
    {
        Corvane::AutoArrayT<ActionItemSt_t> steps;
        PackageIDRefSet_t state;
    };

    using StateChange_t = SolverChange;
    using Stats = SolverStats;

    Solver_t();
    ~Solver_t() noexcept(false);
    Solver_t(const Solver_t&) = delete;
    Solver_t& operator=(const Solver_t&) = delete;

    // Extends the plan so that its state holds (install) or lacks (uninstall) a package the target matches.
    // True when extended or when nothing needs doing; false when no acceptable state exists; raises
    // SolverPackageNotFoundException_t when no source offers any candidate for the target.
    static bool createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                  Plan& plan, Action action);
    // The same without raising for a target no source offers: offered false, false returned and the plan
    // unchanged. Update-all asks it for every installed package, most of which have no newer version.
    static bool createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                  Plan& plan, Action action, bool& offered);
    // Plans from the plan's state towards the target, or without one (null) for all packages: install
    // keeps the most packages, uninstall (drop-unneeded) the fewest that the required names need.
    // True and the plan extended, or false and the plan unchanged.
    static bool createPlan(Solver_t& solver, ISolverSource_t& source, Plan& plan,
                           const PackageReference_t* target, Action action);

    // After an install of target from state found no plan: the packages that keep it out because they need
    // each other (SolverCycle), or none.
    std::vector<const PackageID_t*> needEachOther(const PackageReference_t& target, ISolverSource_t& source,
                                                  const PackageIDRefSet_t& state)
    {
        return SolverCycle::find(target, state, m_answers, source);
    }

    // The wide domain: every candidate the request can bring into play, closed under requirements. A plan
    // does not need it: it works on the part its target reaches.
    void buildDomain(const PackageReference_t* target, ISolverSource_t& source,
                     const PackageIDRefSet_t& start)
    {
        m_domainBuilt = true;
        m_domain.build(target, source, start);
    }
    // Adds the reference's candidates; none: SolverPackageNotFoundException_t.
    void extendDomain(const PackageReference_t& reference, ISolverSource_t& source)
    {
        m_domainBuilt = true;
        m_domain.extend(reference, source);
    }
    // Who requires whom, over the wide domain.
    void buildRequiredBy(ISolverSource_t& source)
    {
        m_indexProjected = false;
        m_index.build(m_domain, source);
    }

    // Names every acceptable result must contain (any version); filled by the caller.
    NameSet_t& getRequiredNames() { return m_requiredNames; }
    // The wide domain as buildDomain built it, or after a plan every package the solver has met (a plan
    // works on the part its start and target reach).
    const PackageIDRefSet_t& getWideDomain() const;
    // The candidates whose requirements the package satisfies, in the order they were recorded.
    std::vector<PackageIDRef_t> getRequiredBy(const PackageID_t& id) const { return m_index.requiredBy(id); }
    // Whether the two conflict, in the domain buildDomain built or among the packages met by plans.
    bool hasConflict(const PackageID_t& a, const PackageID_t& b);
    [[nodiscard]] const Stats& getStats() const { return m_stats; }

    // Most states one search may store (and 32 queued changes per state) before it stops: with a plan
    // found so far it keeps that plan, without one it raises SolverLimitException_t (for an install, with
    // packages in the target's reach that need each other as its reason, when there are). A search that
    // only tries to beat the greedy plan stops after 2,000 states.
    void setStateBudget(std::uint64_t states) { m_stateBudget = states; }
    // The search exactly as the plain best-first walk, without the direct drop-unneeded plan, the
    // greedy first plan and the cost of an installed name taken away (tests and benchmarks compare both).
    void setPlainSearch(bool plain) { m_plainSearch = plain; }

private:
    bool plan(ISolverSource_t& source, Plan& plan, const PackageReference_t* target, Action action);
    bool planFrom(const PackageIDRefSet_t& seed, ISolverSource_t& source, Plan& plan,
                  const PackageReference_t* target, Action action);
    // The plan's part of the kept wide domain into m_kept (not yet projected into m_index).
    void findPart(const PackageReference_t* target, Action action, ISolverSource_t& source,
                  const PackageIDRefSet_t& seed, const PackageIDRefSet_t& state);
    bool takeUpdateStep(ISolverSource_t& source, Plan& plan, const PackageReference_t& target);
    void storeStart();
    bool solveFast(ISolverSource_t& source, const PackageReference_t* target, Action action,
                   std::vector<SolverStep>& steps);
    bool search(ISolverSource_t& source, const PackageReference_t* target, Action action,
                std::vector<SolverStep>& steps);
    void closeStats();
    void writePlan(const std::vector<SolverStep>& steps, Plan& plan) const;
    void projectKept();
    const std::vector<std::uint32_t>& requiredWideNames();

    // Members in the order a request builds them: what the source answered, the wide domain buildDomain
    // builds, the packages met (kept for later plans) and the part the plan reaches, the rules over it,
    // the state set and the change queue, the sequence counter (not reset between plans), the searched
    // domain, and the names every result must hold.
    SolverSourceCache m_answers;
    SolverDomain m_domain;
    bool m_domainBuilt = false; // getWideDomain answers from m_domain
    SolverWideIndex m_wide;
    std::uint64_t m_wideGeneration = 0;
    std::size_t m_lastUsed = 0; // the size of the part the last plan used
    mutable PackageIDRefSet_t m_wideView;
    SolverPart m_part;
    SolverWider m_wider;
    std::vector<SolverWideIndex::Kept> m_kept;
    std::vector<SolverWideIndex::Kept> m_projected; // the part m_index holds, when cut out of m_wide
    bool m_indexProjected = false;
    SolverUpdateStep m_updateStep;
    SolverIndex m_index;
    SolverStates m_states;
    SolverChangeQueue m_queue;
    std::uint32_t m_sequence = 0;
    Stats m_stats;
    SolverSearch m_search;
    SolverGreedyPlan m_greedy; // kept from plan to plan for its lists' room
    // A plan's steps, and the greedy plan's with the state it leads to; kept for their room.
    std::vector<SolverStep> m_steps;
    std::vector<SolverStep> m_greedySteps;
    std::vector<std::uint32_t> m_startAt; // storeStart's positions
    SolverStates::Snapshot m_greedyState;
    NameSet_t m_requiredNames;
    // The required names as last seen (sharing their texts) and as names of the wide index, found when it
    // had m_requiredNamesAt names.
    std::vector<Corvane::String> m_requiredSeen;
    std::vector<std::uint32_t> m_requiredWide;
    std::uint32_t m_requiredNamesAt = 0;
    bool m_startIndexed = false; // every start member has its weight in the part
    std::uint64_t m_stateBudget = 20000;
    unsigned m_widenings = 0;     // planFrom's plans over a wider part in progress
    bool m_refusedBefore = false; // the plan over a narrower part refused the target before a search
    std::int64_t m_planScore = 0; // the score of the plan planFrom returned (keeping installed names)
    bool m_plainSearch = false;
};

} // namespace TrmSetup
