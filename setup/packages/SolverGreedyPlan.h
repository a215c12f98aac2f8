// SolverGreedyPlan: a first plan for a target without a search: install a candidate with, depth first,
// what it requires (the candidate the search would try first), removing what blocks it on the way; or
// remove the target's versions with their dependents. The search then only has to beat it. Works on the
// solver's index and working copy; its effort stays linear in the domain. The solver keeps one from plan to
// plan: a plan keeps nothing of the last but the room of its lists.
// Its parts: SolverGreedyPlan.cpp (the tries, and one package's install or removal with what it takes),
// SolverGreedyRank (which candidate first), SolverGreedyUpdates (a package in the way updated instead of
// removed), SolverGreedyRestore (names taken away brought back), SolverGreedyProbes (better tries),
// SolverGreedyHints (versions earlier tries showed) and SolverGreedyChoices (every candidate in turn). The
// goal checks are SolverGreedyGoal and, after a try from a goal, SolverGreedyGoalSince.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/SolverExpensiveChoices.h"
#include "setup/packages/SolverGreedyGoal.h"
#include "setup/packages/SolverGreedyGoalSince.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverNameRequirements.h"
#include "setup/packages/SolverSearch.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

class SolverGreedyPlan
{
public:
    SolverGreedyPlan(SolverIndex& index, SolverStates& states)
        : m_index(index), m_states(states), m_nameReqs(index), m_goal(index, states),
          m_goalSince(index, states, m_goal)
    {
    }

    // True with the steps and the working copy on the plan's state; false with the copy unloaded.
    bool plan(ISolverSource_t& source, SolverAction action, std::vector<SolverStep>& steps);
    // The last plan failed because no reachable state holds the target (SolverFeasibility said so).
    [[nodiscard]] bool targetImpossible() const { return m_impossible; }

private:
    // What a position is in the middle of: nothing, its install or its removal.
    enum class Busy : std::uint8_t
    {
        idle = 0,
        installing = 1,
        removing = 2
    };
    struct Mark
    {
        std::size_t states;
        std::size_t steps;
        std::size_t busy;
        std::int64_t spent;
        std::size_t expensive;
    };
    using ExpensiveChoices = SolverExpensiveChoices;
    static constexpr unsigned maxDepth = 4096;
    struct BusyEdit
    {
        std::uint32_t c;
        Busy flag; // the mark before the edit
    };
    // The effort of the search over choices: a few times the first try's.
    static std::uint64_t choiceWork(std::uint32_t size)
    {
        return 20000 + 32 * static_cast<std::uint64_t>(size);
    }

    // A new effort: its work counts from nothing, and updates that failed may be tried again.
    void beginEffort()
    {
        m_work = 0;
        m_failedUpdates.clear();
    }
    bool installWithChoices(std::uint32_t target, ISolverSource_t& source, std::vector<SolverStep>& steps);
    bool beginInstall(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                      unsigned depth);
    bool finishInstall(std::uint32_t c, std::vector<SolverStep>& steps);
    bool putIn(std::uint32_t c, std::vector<SolverStep>& steps);
    bool requirementMet(std::uint32_t r) const;
    std::vector<std::uint32_t> candidatesFor(std::int64_t c, SolverIndex::Span m) const;
    void candidatesFor(std::int64_t c, SolverIndex::Span m, std::vector<std::uint32_t>& order) const;
    void setBusy(std::uint32_t c, Busy flag);
    Mark markOf(const std::vector<SolverStep>& steps) const;
    void undoTo(const Mark& mark, std::vector<SolverStep>& steps);
    void clearChosen();
    bool bringBackRequired(ISolverSource_t& source, std::vector<SolverStep>& steps);
    bool holdsVersionOf(std::uint32_t g) const;
    bool bringBack(std::uint32_t g, ISolverSource_t& source, std::vector<SolverStep>& steps);
    bool installGoal(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps);
    void restore(ISolverSource_t& source, std::vector<SolverStep>& steps);
    bool targetCannotComeBack() const;
    void upgradeInstalled(ISolverSource_t& source, std::vector<SolverStep>& steps);
    bool takesPlaceOf(std::uint32_t v, std::uint32_t c) const;
    bool install(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps, unsigned depth);
    bool leavesEarly(std::uint32_t y, std::vector<SolverStep>& steps);
    bool clearWay(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps, unsigned depth);
    bool clearWayOf(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps, unsigned depth);
    bool updateInstead(std::uint32_t d, std::uint32_t c, ISolverSource_t& source,
                       std::vector<SolverStep>& steps, unsigned depth);
    [[nodiscard]] bool fitsBeside(std::uint32_t v, std::uint32_t c) const;
    [[nodiscard]] bool allFitBeside(const Mark& mark, std::uint32_t c) const;
    bool installRequirements(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                             unsigned depth);
    bool remove(std::uint32_t c, std::vector<SolverStep>& steps, unsigned depth);
    bool removeDependents(std::uint32_t c, std::vector<SolverStep>& steps, unsigned depth);
    bool isGoal(SolverAction action, const std::vector<SolverStep>& steps) const
    {
        return m_goal.isGoal(action, steps);
    }
    // isGoal of an install after a try from a mark where it held, whose install steps noteGoalSteps noted.
    bool isGoalSince(const Mark& mark, const std::vector<SolverStep>& steps) const
    {
        return m_goalSince.holds(mark.states, mark.steps, steps);
    }
    void noteGoalSteps(const std::vector<SolverStep>& steps, std::size_t from, std::uint8_t flag)
    {
        m_goalSince.note(steps, from, flag);
    }
    std::int64_t chooseCandidate(std::uint32_t c, SolverIndex::Span m, bool& alternatives,
                                 std::int64_t& least) const;
    void setIn(std::uint32_t c, bool in);
    void noteExpensive(std::uint32_t y, std::span<const std::uint32_t> options);
    void noteChoiceOf(std::uint32_t c);
    std::int64_t choiceOf(std::uint32_t c) const;
    std::int64_t upgradeGain(const std::vector<SolverStep>& steps, std::uint32_t& upgrades) const;
    std::int64_t replacerOf(std::uint32_t v) const;
    std::int64_t leastDelta(const std::vector<std::uint32_t>& options) const;
    bool viable(std::uint32_t c, std::uint32_t y) const;
    bool mayComeIn(std::uint32_t y) const;
    bool conflictsWithPending(std::uint32_t y) const;
    void exclude(const std::vector<std::uint32_t>& excluded);
    void passOver(std::uint32_t x);
    bool passedOver(std::uint32_t y) const { return !m_excluded.empty() && m_excluded[y] != 0; }
    void tried(std::uint32_t c);
    bool learnHints();
    bool fitsHints(std::uint32_t y) const;
    bool refusedBy(std::uint32_t n, std::uint32_t v) const;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>&
    namesAskingInEveryVersion(const std::vector<std::uint32_t>& names);
    std::uint32_t misfits(std::uint32_t u, std::int64_t v) const;
    // The best plan of the tries so far: its target candidate (or -1), score, installed names taken away,
    // length, whether it takes a package in and out again, and the plan itself.
    struct Best
    {
        std::int64_t candidate = -1;
        std::int64_t score = 0;
        std::int64_t request = 0;   // the score without the gain of upgrades of installed packages
        std::uint32_t upgrades = 0; // installed packages it upgrades
        std::uint32_t removed = 0;
        std::size_t steps = 0;
        bool detour = false;
        std::vector<SolverStep> plan; // the try's steps
        SolverStates::Snapshot held;  // and what the working copy held after it
        // No try yet; the lists keep their room.
        void clear()
        {
            candidate = -1;
            score = 0;
            request = 0;
            upgrades = 0;
            removed = 0;
            steps = 0;
            detour = false;
            plan.clear();
            held.touched.clear();
            held.member.clear();
        }
    };
    void bestGoal(ISolverSource_t& source, std::vector<SolverStep>& steps, Best& best, bool strict = false,
                  bool probing = true);
    bool consider(std::uint32_t y, const std::vector<SolverStep>& steps, bool strict, Best& best);
    bool tryGoal(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps,
                 std::vector<std::uint32_t>& excluded);
    bool provenImpossible();
    // Probes the choices in m_probed.
    void probe(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps, Best& best);
    bool meetsNameRequirements(std::uint32_t y) const;
    std::span<const SolverNameRequirements::Requirement> requirementsOnName(std::uint32_t g) const
    {
        return m_nameReqs.of(g);
    }
    int rankOf(std::uint32_t y) const;
    bool takesAwayWhatPendingNeeds(std::uint32_t y) const;
    bool keepsPresentVersions(std::uint32_t y) const;
    void reset();

    SolverIndex& m_index;
    SolverStates& m_states;
    // Per position.
    std::vector<Busy> m_busy;
    std::vector<BusyEdit> m_busyLog;
    std::vector<std::uint8_t> m_clearing; // per position: its way is being cleared
    // Per name: the version earlier tries showed the plan needs, or -1; and the packages a try began.
    std::vector<std::int32_t> m_hints;
    std::vector<std::uint32_t> m_tried;
    std::vector<bool> m_triedFlag;
    // Per position (made at the first): a candidate the first choices pass over, since a try that took it
    // failed, with the list of those set; and the choice that made the last try fail (the deepest that had
    // another candidate), or -1.
    std::vector<std::uint8_t> m_excluded;
    std::vector<std::uint32_t> m_excludedList;
    std::int64_t m_culprit = -1;
    // The choice that brought in the first package a try took away for a conflict of a later install, or
    // -1: a try that ends with a requirement unmet (what met it went with that package) blames it.
    std::int64_t m_displaced = -1;
    // The score the try's edits added to the start's (a taken-away installed name costs as in the
    // states), and its expensive choices.
    std::int64_t m_spent = 0;
    ExpensiveChoices m_expensive;
    // Per candidate a requirement chose in this try: the package and requirement (by is noChoice for one
    // not chosen), and whether it was chosen among others; and the candidates chosen, to clear them.
    struct ChosenBy
    {
        std::uint32_t by;
        std::uint32_t req;
        bool among;
    };
    static constexpr std::uint32_t noChoice = UINT32_MAX;
    std::vector<ChosenBy> m_chosenBy;
    std::vector<std::uint32_t> m_chosen;
    bool m_costly = false; // a try of this plan made an expensive choice
    // While restore tries a way back whose target cannot come back once out: whether the try took every
    // target match out (it then fails at once).
    bool m_guardTarget = false;
    bool m_targetOut = false;
    // Packages whose replaces are loaded and not empty: what one of them replaces does not go in beside
    // it when the plan put it in.
    std::vector<std::uint32_t> m_replacers;
    mutable SolverNameRequirements m_nameReqs; // per name, made when first asked
    std::vector<std::uint32_t> m_keptTargets;  // bringBackRequired's (it does not recur)
    // installRequirements': per install of a choice among others, which of the package's earlier
    // requirements were met before it; a stack, each call's part above those of the calls that recur to it.
    std::vector<std::uint8_t> m_metBefore;
    mutable std::vector<std::tuple<int, std::int64_t, std::uint32_t>> m_ranked; // candidatesFor's work list
    // learnHints' count, per version of a name it weighs, of the names that refuse it in every version and
    // of the requirements of the tried packages that refuse it (-1: not counted yet).
    struct Refusals
    {
        std::ptrdiff_t refusing;
        std::ptrdiff_t rejected;
    };
    std::vector<Refusals> m_refusals;
    // learnHints' lists (their room is kept): the names the tried packages ask for, with the requirement,
    // and the tried names; namesAskingInEveryVersion's answer and its work lists.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_asked;
    std::vector<std::uint32_t> m_askedNames;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_askers;
    std::vector<std::uint32_t> m_askCommon;
    std::vector<std::uint32_t> m_askOwn;
    std::vector<std::uint32_t> m_askBoth;
    Best m_best; // plan's best try (plan does not recur)
    // bringBack's lists (it does not recur): the required names present, and the versions it tries.
    std::vector<std::uint32_t> m_presentRequired;
    std::vector<std::uint32_t> m_backVersions;
    // restore's versions of a name it tries (restore does not recur), and the options noteExpensive is given.
    std::vector<std::uint32_t> m_restoreVersions;
    std::vector<std::uint32_t> m_noteOptions;
    // probe's lists: the choices it probes and the better ones found, the candidates a better try passed
    // over and those of the try now; and upgradeGain's list.
    ExpensiveChoices m_probed;
    ExpensiveChoices m_improved;
    std::vector<std::uint32_t> m_forced;
    std::vector<std::uint32_t> m_improvedForced;
    std::vector<std::uint32_t> m_without;
    mutable std::vector<std::uint32_t> m_upgraded;
    SolverGreedyGoal m_goal;
    SolverGreedyGoalSince m_goalSince; // the install steps of the plan restore's tries start from
    // installWithChoices' packages being installed, innermost last, each with the requirement it is at; and
    // its choices, each with those packages as they were when it was made.
    struct ChoiceFrame
    {
        std::uint32_t c;
        std::uint32_t r;
    };
    struct Choice
    {
        std::vector<ChoiceFrame> frames;
        std::vector<std::uint32_t> options;
        std::size_t next = 0;
        Mark mark{};
    };
    std::vector<ChoiceFrame> m_frames;
    std::vector<Choice> m_choices;
    std::uint64_t m_work = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_failedUpdates; // updateInstead's: version, beside
    std::uint64_t m_limit = 0;
    bool m_impossible = false;
    bool m_askImpossible = false; // no plan found yet, and the target not yet shown possible
};

} // namespace TrmSetup
