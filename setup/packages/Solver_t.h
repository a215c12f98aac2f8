// Solver_t: the dependency solver. Turns a request about one package (install or uninstall) or about all
// packages into a plan of install and uninstall steps, asking an ISolverSource_t for everything it learns.
// It holds candidates by pointer into the source's maps: the source must not change while it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/core/AutoArrayT.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"
#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/PackageSerialize.h"

namespace TrmSetup
{

class Solver_t
{
public:
    enum : std::int32_t
    {
        actionInstall = 0,
        actionUninstall = 1,
        actionStart = 2
    };

    // One plan step: install (0) or uninstall (1) of a package held by value.
    struct ActionItemSt_t
    {
        std::int32_t action = actionInstall;
        PackageID_t package;
    };

    // The caller's plan: the steps so far and the state they lead to (the starting state on input).
    struct Plan
    {
        Corvane::AutoArrayT<ActionItemSt_t> steps;
        PackageIDRefSet_t state;
    };

    // One queued change. Scores are sums of weight exponents (a weight is 2 to the minus exponent), so a
    // smaller score is a better one and nothing underflows however many packages a state holds.
    struct StateChange_t
    {
        std::int32_t from = -1; // stored state the change applies to; -1 for the starting change
        std::int32_t kind = actionStart;
        std::int32_t candidate = -1; // position in the wide domain; -1 for the starting change
        std::int64_t score = 0;
        std::uint32_t sequence = 0;
    };

    // Queue order: the smaller score first, then the change created first. "Less" = comes later.
    struct ChangeComesLater
    {
        bool operator()(const StateChange_t& a, const StateChange_t& b) const
        {
            return a.score != b.score ? a.score > b.score : a.sequence > b.sequence;
        }
    };

    // The change queue in ChangeComesLater's order. Scores are small integers and sequences grow with every
    // change made, so each score keeps its changes in a first-in first-out run.
    class ChangeQueue
    {
    public:
        void input(const StateChange_t& change);
        StateChange_t output();
        [[nodiscard]] bool hasItems() const { return m_count != 0; }
        [[nodiscard]] std::size_t getCount() const { return m_count; }
        void clear();

    private:
        struct Item
        {
            std::int32_t from;
            std::int32_t candidate;
            std::uint32_t sequence;
            std::int32_t kind;
        };
        struct Run
        {
            std::vector<Item> items;
            std::size_t head = 0;
        };
        // Runs of recent scores, found again without a look-up.
        struct Cached
        {
            std::int64_t score = 0;
            Run* run = nullptr;
        };
        static constexpr std::size_t cacheSize = 64;
        std::map<std::int64_t, Run> m_runs;
        Cached m_cache[cacheSize];
        std::size_t m_count = 0;
    };

    // Figures of the last search (the counts of the "Solver stats" line and how the plan was found).
    struct Stats
    {
        std::uint64_t generatedActions = 0;
        std::uint64_t processedActions = 0;
        std::uint64_t processedStates = 0;
        std::uint64_t wideDomain = 0;
        std::uint64_t searchedDomain = 0;
        bool direct = false;     // drop-unneeded plan computed without a search
        bool greedy = false;     // the greedy plan was kept (no better state found by the search)
        bool budgetHit = false;  // the search stopped at its state budget with a plan in hand
        bool impossible = false; // no search: no state the search can reach holds the target
    };

    Solver_t();
    ~Solver_t() noexcept(false);
    Solver_t(const Solver_t&) = delete;
    Solver_t& operator=(const Solver_t&) = delete;

    // Extends the plan so that its state holds (install) or lacks (uninstall) a package the target matches.
    // True when extended or when nothing needs doing; false when no acceptable state exists; raises
    // SolverPackageNotFoundException_t when no source offers any candidate for the target.
    static bool createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                  Plan& plan, std::int32_t action);
    // Plans from the plan's state towards the target, or without one (null) for all packages: install
    // keeps the most packages, uninstall (drop-unneeded) the fewest that the required names need.
    // True and the plan extended, or false and the plan unchanged.
    static bool createPlan(Solver_t& solver, ISolverSource_t& source, Plan& plan,
                           const PackageReference_t* target, std::int32_t action);

    // The wide domain: every candidate the request can bring into play, closed under requirements.
    void buildDomain(const PackageReference_t* target, ISolverSource_t& source,
                     const PackageIDRefSet_t& start);
    // Adds the reference's candidates; none: SolverPackageNotFoundException_t.
    void extendDomain(const PackageReference_t& reference, ISolverSource_t& source);
    // Who requires whom, over the wide domain.
    void buildRequiredBy(ISolverSource_t& source);

    // Names every acceptable result must contain (any version); filled by the caller.
    NameSet_t& getRequiredNames() { return m_requiredNames; }
    const PackageIDRefSet_t& getWideDomain() const { return m_wideDomain; }
    // The searched domain of the last plan, in set order.
    PackageIDRefSet_t getSearchedDomain() const;
    // The candidates whose requirements the package satisfies, in the order they were recorded.
    std::vector<PackageIDRef_t> getRequiredBy(const PackageID_t& id) const;
    bool hasConflict(const PackageID_t& a, const PackageID_t& b) const;
    [[nodiscard]] std::uint32_t getSequence() const { return m_sequence; }
    [[nodiscard]] const Stats& getStats() const { return m_stats; }

    // Most states one search may store (and 32 queued changes per state) before it stops: with a plan
    // found so far it keeps that plan, without one it raises SolverLimitException_t. A search that only
    // tries to beat the greedy plan stops after 2,000 states.
    void setStateBudget(std::uint64_t states) { m_stateBudget = states; }
    // The search exactly as the plain best-first walk, without the direct drop-unneeded plan and the
    // greedy first plan (tests and benchmarks compare both).
    void setPlainSearch(bool plain) { m_plainSearch = plain; }

private:
    struct ConflictPair
    {
        PackageIDRef_t first;
        PackageIDRef_t second;
    };
    struct ConflictOrder
    {
        static int compare(const ConflictPair& a, const ConflictPair& b);
        bool operator()(const ConflictPair& a, const ConflictPair& b) const { return compare(a, b) < 0; }
    };
    using ConflictSet = Corvane::Set<ConflictPair, ConflictOrder>;

    // A wide-domain member as the search sees it, by its position in set order.
    struct Cand
    {
        const PackageID_t* id = nullptr;
        double weight = 1.0;
        std::int32_t exponent = 0;
        std::uint32_t group = 0;    // the run of positions with this name
        std::uint32_t reqBegin = 0; // requirements in m_reqs
        std::uint32_t reqEnd = 0;
        std::uint32_t byBegin = 0; // required-by list in m_requiredByFlat
        std::uint32_t byEnd = 0;
        std::uint32_t conflictBegin = 0; // wide-domain conflict partners in m_conflictFlat
        std::uint32_t conflictEnd = 0;
        std::int32_t replBegin = -1; // replaces, loaded on first use, in m_repls
        std::int32_t replEnd = -1;
    };
    // One reference with the positions of the wide-domain members it matches, in set order.
    struct RefMatches
    {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    struct Group
    {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    // A stored state, as its difference from the starting state (sorted positions).
    struct State
    {
        std::vector<std::uint32_t> added;
        std::vector<std::uint32_t> removed;
        std::int64_t score = 0;
        std::uint32_t size = 0;
        StateChange_t change;
    };
    struct Step
    {
        std::int32_t kind;
        std::uint32_t candidate;
    };

    void extendDomainPkg(const PackageIDRef_t& candidate, std::uint32_t* counter);
    void onConflict(const PackageIDRef_t& reported, PackageIDRef_t candidate);
    PackageIDRef_t*& domainSlot(const PackageID_t* id);
    void loadRelations(const PackageIDRef_t& candidate, ISolverSource_t& source);
    const std::vector<PackageIDRef_t>& candidatesOf(const PackageReference_t& reference,
                                                    ISolverSource_t& source);
    const std::vector<PackageIDRef_t>& relationCandidates(const PackageReference_t& reference,
                                                          ISolverSource_t& source);
    void extendDomainRelation(const PackageReference_t& reference, ISolverSource_t& source);
    // Adds the candidates of the reference; none raises SolverPackageNotFoundException_t.
    void extendDomainBy(const PackageReference_t& reference, const std::vector<PackageIDRef_t>& candidates);
    const ISolverSource_t::RefList& requiredOf(const PackageID_t& id, ISolverSource_t& source);

    void indexDomain(ISolverSource_t& source, const PackageIDRefSet_t& start,
                     const PackageReference_t* target);
    std::int32_t positionOf(const PackageID_t& id) const;
    std::int32_t groupOf(const Corvane::String& name) const;
    void matchInto(const PackageReference_t& ref, std::vector<std::uint32_t>& out) const;
    void loadReplaces(std::uint32_t c, ISolverSource_t& source);

    bool solveFast(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                   std::vector<Step>& steps, std::int32_t& resultState);
    bool solveDropUnneeded(std::vector<Step>& steps, bool& decided);
    bool greedyPlan(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                    std::vector<Step>& steps);
    bool greedyInstall(std::uint32_t c, ISolverSource_t& source, std::vector<Step>& steps, unsigned depth);
    bool greedyRemove(std::uint32_t c, std::vector<Step>& steps, unsigned depth);
    bool greedyGoal(std::int32_t action, const std::vector<Step>& steps) const;
    bool isCleanStart() const;
    bool targetImpossible() const;
    std::int64_t chooseCandidate(std::uint32_t c, const RefMatches& m) const;
    bool replacedBy(std::uint32_t c, std::uint32_t y) const;
    bool meetsNameRequirements(std::uint32_t y) const;
    // True when one of d's requirements accepts older and not newer (another version of the same name).
    bool needsOlderOnly(std::uint32_t d, std::uint32_t older, std::uint32_t newer) const;

    void generateChanges(std::uint32_t state, std::int32_t action);
    void pushChange(std::uint32_t candidate, std::uint32_t state);
    bool applyInstall(const StateChange_t& change, ISolverSource_t& source);
    bool applyRemove(std::uint32_t candidate, std::uint32_t from);
    bool wideningFailure(std::uint32_t candidate, std::uint32_t from);
    void extendSearchDomain(std::uint32_t reqIndex, std::uint32_t from);
    bool addSearched(std::uint32_t candidate);

    // Working copy: m_member over the starting state with a state's difference applied.
    void loadWork(std::uint32_t state);
    void unloadWork();
    void setMember(std::uint32_t c, bool present);
    bool stateContains(std::uint32_t state, std::uint32_t c) const;
    bool isValidWork() const;
    bool workMatches(const RefMatches& m) const;
    std::int64_t workScore() const;
    // Stores the working copy as a state unless an equal one exists; returns its position or -1.
    std::int32_t insertState(const StateChange_t& change);
    void indexState(std::uint64_t hash, std::uint32_t state);
    void dumpWork(std::int64_t score);
    void dumpStats();

    // Members in the order of the solver's description.
    std::vector<State> m_states;
    // The stored states by the hash of their difference (open addressing; noState marks a free slot).
    static constexpr std::uint32_t noState = 0xFFFFFFFFu;
    struct StateSlot
    {
        std::uint64_t hash = 0;
        std::uint32_t state = noState;
    };
    std::vector<StateSlot> m_stateTable;
    std::vector<std::uint32_t> m_touchedSorted;
    std::vector<std::uint32_t> m_addedWork; // the difference insertState builds
    std::vector<std::uint32_t> m_removedWork;
    ConflictSet m_conflicts;
    ChangeQueue m_queue;
    PackageIDRefSet_t m_wideDomain;
    NameSet_t m_requiredNames;
    std::uint32_t m_sequence = 0;

    // Search tables, rebuilt by every plan.
    std::vector<Cand> m_cands;
    std::vector<Group> m_groups;
    std::vector<RefMatches> m_reqs;
    std::vector<std::uint32_t> m_matchFlat;
    std::vector<std::uint32_t> m_requiredByFlat;
    std::vector<std::uint32_t> m_conflictFlat;
    std::vector<RefMatches> m_repls;
    std::vector<std::uint8_t> m_inStart;
    std::vector<std::uint8_t> m_member;
    std::vector<std::uint8_t> m_inSearched;
    std::vector<std::uint8_t> m_busy;
    std::vector<std::uint32_t> m_searched; // in set order
    std::vector<std::uint32_t> m_touched;
    std::vector<std::int32_t> m_requiredGroups;
    std::int64_t m_startScore = 0;
    std::uint32_t m_startSize = 0;
    std::int32_t m_targetMatchBegin = 0; // target matches in m_matchFlat
    std::int32_t m_targetMatchEnd = 0;
    std::vector<PackageIDRef_t> m_newMembers; // members added during a domain pass
    // What the source answered (it does not change while the solver is used).
    ISolverSource_t* m_cacheSource = nullptr;
    std::unordered_map<std::wstring, std::vector<PackageIDRef_t>> m_candidateCache;
    std::unordered_map<const PackageID_t*, const ISolverSource_t::RefList*> m_requiredCache;
    std::unordered_set<const PackageID_t*> m_conflictsLoaded;
    // The same answers by the address of a relation's reference (the source's lists stay put).
    std::unordered_map<const PackageReference_t*, const std::vector<PackageIDRef_t>*> m_relationCache;
    // Wide-domain members by the address of an identity reported for them, during a domain pass.
    struct DomainSlot
    {
        const PackageID_t* id = nullptr;
        PackageIDRef_t* member = nullptr;
    };
    std::vector<DomainSlot> m_domainSlots; // open addressing, at most half full
    std::size_t m_domainSlotCount = 0;
    std::uint64_t m_stateBudget = 20000;
    std::uint64_t m_greedyWork = 0;
    std::uint64_t m_greedyLimit = 0;
    bool m_plainSearch = false;
    Stats m_stats;
};

} // namespace TrmSetup
