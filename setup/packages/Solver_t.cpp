#include "setup/packages/Solver_t.h"

#include <algorithm>
#include <utility>

#include "framework/core/ErrorMessageException.h"
#include "setup/packages/SolverDropUnneeded.h"
#include "setup/packages/SolverFeasibility.h"
#include "setup/packages/SolverGreedyPlan.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"

namespace TrmSetup
{

namespace
{

// Improving on a greedy plan is worth a bounded effort only.
constexpr std::uint64_t refineBudget = 2000;
// Plans over a wider part after the first, at most.
constexpr unsigned maxWidenings = 4;

} // namespace

Solver_t::Solver_t()
    : m_domain(m_answers), m_wide(m_answers), m_part(m_answers), m_index(m_answers), m_states(m_index),
      m_search(m_index, m_states, m_queue, m_sequence, m_stats), m_greedy(m_index, m_states)
{
}

Solver_t::~Solver_t() noexcept(false) = default;

bool Solver_t::createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                 Plan& plan, Action action)
{
    bool offered = true;
    const bool result = createInstallPlan(target, solver, source, plan, action, offered);
    if (!offered)
    {
        static const char* const fn = "TrmSetup::Solver_t::createInstallPlan";
        throw SolverPackageNotFoundException_t(CORVANE_LOC(fn), target);
    }
    return result;
}

bool Solver_t::createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                 Plan& plan, Action action, bool& offered)
{
    offered = true;
    // Nothing to do when the state already is what the target asks and it is valid.
    bool matched = false;
    for (auto it = plan.state.seek(target.name); it.hasItems() && !matched;)
    {
        const PackageID_t& id = *it.getNext().id;
        if (Corvane::StringOrder::compare(id.name.getConstStr(), target.name.getConstStr()) != 0)
            break;
        matched = target.match(id);
    }
    if (matched == (action == Action::install))
    {
        bool valid = true;
        for (auto it = solver.m_requiredNames.getFwIter(); it.hasItems() && valid;)
            valid = holdsPackageNamed(plan.state, it.getNext());
        if (valid)
            return true;
    }
    if (solver.m_answers.candidatesOf(target, source).empty())
    {
        offered = false;
        return false;
    }
    return createPlan(solver, source, plan, &target, action);
}

bool Solver_t::createPlan(Solver_t& solver, ISolverSource_t& source, Plan& plan,
                          const PackageReference_t* target, Action action)
{
    return solver.plan(source, plan, target, action);
}

bool Solver_t::plan(ISolverSource_t& source, Plan& plan, const PackageReference_t* target, Action action)
{
    bool found = false;
    try
    {
        found = planFrom(plan.state, source, plan, target, action);
    }
    catch (SolverLimitException_t& e)
    {
        m_states.unload();
        // An install the search gave up on: packages in its reach that need each other explain it.
        if (target && action == Action::install)
        {
            const std::vector<const PackageID_t*> cycle =
                SolverCycle::inReach(*target, plan.state, m_answers, source);
            if (!cycle.empty())
            {
                static const char* const fn = "TrmSetup::Solver_t::solveFast";
                Corvane::ErrorMessageException(CORVANE_LOC(fn), SolverCycle::text(cycle)).appendAsReasonTo(e);
            }
        }
        throw;
    }
    catch (...)
    {
        m_states.unload();
        throw;
    }
    m_states.unload();
    return found;
}

// One plan over the part that seed (the start, or more) and the target reach, from the plan's state. An
// update that the part shows to be a single step is taken without the plan's rules. An install of a target
// whose plan takes installed names away, or that finds none, is made once more over a part that also holds
// every version of the names taken away (another version may fit where the one installed cannot stay) and
// the newer versions of the installed packages in the way (updated with the target, they may stay); then
// again while that part grows. The better plan is kept: a plan over a wider part that gives up leaves the
// first one standing.
bool Solver_t::planFrom(const PackageIDRefSet_t& seed, ISolverSource_t& source, Plan& plan,
                        const PackageReference_t* target, Action action)
{
    m_queue.clear();
    m_stats = Stats{};
    findPart(target, action, source, seed, plan.state);
    if (&seed == &plan.state && target && action == Action::install && !m_plainSearch &&
        !SolverLog::domainLogged() && takeUpdateStep(source, plan, *target))
        return true;
    projectKept();
    m_index.setGoal(target, requiredWideNames());
    storeStart();
    std::vector<SolverStep>& steps = m_steps; // not read after the plan over a wider part below
    steps.clear();
    const bool found = solveFast(source, target, action, steps);
    m_planScore = found ? m_states.score() : 0;
    if (found && (!m_states.keepsInstalled() || m_states.removedNames() == 0))
    {
        writePlan(steps, plan);
        return true;
    }
    // Packages that need each other keep the target out whatever versions of the installed ones come; and
    // where no installed package in the way must stay, the plan that finds none could take them all away.
    if (!found && (m_plainSearch || !target || action != Action::install ||
                   !SolverWider::holdsRequired(m_part, m_wide, requiredWideNames()) ||
                   (m_stats.impossible && SolverCycle::keepsOutTarget(m_index, m_states))))
        return false;
    PackageIDRefSet_t wider = seed;
    if (m_widenings < maxWidenings)
        m_wider.widen(m_index, m_states, m_wide, m_part, m_answers, source, found, wider);
    if (wider.getCount() == seed.getCount())
    {
        if (found)
            writePlan(steps, plan);
        return found;
    }
    const std::int64_t score = m_planScore;
    Plan first = plan;
    const Stats firstStats = m_stats;
    if (found)
        writePlan(steps, first);
    m_states.unload();
    try
    {
        ++m_widenings;
        m_refusedBefore = !found && m_stats.impossible;
        const bool wide = planFrom(wider, source, plan, target, action);
        m_refusedBefore = false;
        --m_widenings;
        if (wide && (!found || m_planScore < score))
            return true;
    }
    catch (const SolverLimitException_t&)
    {
        m_refusedBefore = false;
        --m_widenings;
        if (!found)
            throw;
    }
    catch (...)
    {
        m_refusedBefore = false;
        --m_widenings;
        throw;
    }
    if (!found)
    {
        // Refused before a search only when no part gave the search a chance.
        m_stats.impossible = m_stats.impossible && firstStats.impossible;
        return false;
    }
    plan = std::move(first);
    m_stats = firstStats;
    m_planScore = score;
    return true;
}

// The part of the kept wide index that the plan reaches from its state, the other packages of seed and
// the target's candidates (without a target: an install reaches everything, an uninstall only the state).
// The wide index is built anew for another source, when it has grown far past what plans use, and when
// the domain's lines are logged (they are then those of a fresh solver).
void Solver_t::findPart(const PackageReference_t* target, Action action, ISolverSource_t& source,
                        const PackageIDRefSet_t& seed, const PackageIDRefSet_t& state)
{
    static const std::vector<PackageIDRef_t> noCandidates;
    m_answers.use(source);
    const std::vector<PackageIDRef_t>& candidates =
        target ? m_answers.candidatesOf(*target, source) : noCandidates;
    if (target && candidates.empty())
    {
        static const char* const fn = "TrmSetup::Solver_t::extendDomain";
        throw SolverPackageNotFoundException_t(CORVANE_LOC(fn), *target);
    }
    if (m_wideGeneration != m_answers.generation() || SolverLog::domainLogged() ||
        m_wide.size() > 4 * m_lastUsed + 1024)
    {
        m_wide.clear();
        m_requiredSeen.clear();
        m_indexProjected = false;
        m_wideGeneration = m_answers.generation();
    }
    m_domainBuilt = false;
    const SolverPart::Reach reach = target                      ? SolverPart::Reach::target
                                    : action == Action::install ? SolverPart::Reach::everything
                                                                : SolverPart::Reach::installed;
    // A plan over a wider part than the request's asks nothing of what only the widening reached.
    m_part.find(m_wide, state, seed, candidates, reach, source, m_kept, m_widenings == 0);
    m_wide.rank();
    m_lastUsed = m_kept.size();
}

// The names every result must hold, as names of the wide index; looked up again when they changed, and for
// those it had not when it has more names now.
const std::vector<std::uint32_t>& Solver_t::requiredWideNames()
{
    bool same = m_requiredSeen.size() == m_requiredNames.getCount();
    std::size_t i = 0;
    for (auto it = m_requiredNames.getFwIter(); same && it.hasItems(); ++i)
        same = it.getNext().getData() == m_requiredSeen[i].getData();
    if (!same)
    {
        m_requiredSeen.clear();
        m_requiredWide.clear();
        for (auto it = m_requiredNames.getFwIter(); it.hasItems();)
        {
            m_requiredSeen.push_back(it.getNext());
            m_requiredWide.push_back(m_wide.nameNamed(m_requiredSeen.back()));
        }
    }
    else if (m_requiredNamesAt != m_wide.nameCount())
    {
        for (std::size_t k = 0; k < m_requiredWide.size(); ++k)
        {
            if (m_requiredWide[k] == SolverWideIndex::none)
                m_requiredWide[k] = m_wide.nameNamed(m_requiredSeen[k]);
        }
    }
    m_requiredNamesAt = m_wide.nameCount();
    return m_requiredWide;
}

const PackageIDRefSet_t& Solver_t::getWideDomain() const
{
    if (m_domainBuilt)
        return m_domain.members();
    m_wideView.clear();
    for (std::uint32_t m = 0; m < m_wide.size(); ++m)
        m_wideView.insert(PackageIDRef_t(&m_wide.idOf(m), m_wide.weightOf(m)));
    return m_wideView;
}

bool Solver_t::hasConflict(const PackageID_t& a, const PackageID_t& b)
{
    if (m_domainBuilt)
        return m_domain.hasConflict(a, b);
    const std::int32_t x = m_wide.find(&a);
    const std::int32_t y = m_wide.find(&b);
    if (x < 0 || y < 0)
        return false;
    const SolverPositions& partners = m_wide.partners(static_cast<std::uint32_t>(x));
    return std::find(partners.begin(), partners.end(), static_cast<std::uint32_t>(y)) != partners.end();
}

// A target with one candidate that takes the place of the installed version of its name in one step: the
// plan and the statistics the greedy plan and the search would give, from the part alone.
bool Solver_t::takeUpdateStep(ISolverSource_t& source, Plan& plan, const PackageReference_t& target)
{
    PackageIDRef_t out;
    PackageIDRef_t in;
    if (!m_updateStep.find(m_wide, m_part, requiredWideNames(), source, out, in))
        return false;
    SolverLog::searchStart(&target, Action::install);
    m_stats.generatedActions = 1;
    m_stats.processedActions = 1;
    m_stats.wideDomain = m_kept.size();
    m_stats.searchedDomain = 1;
    m_stats.greedy = true;
    m_stats.updateStep = true;
    SolverLog::stats(m_stats);
    ActionItemSt_t item;
    item.action = Action::install;
    item.package = *in.id;
    plan.steps.add(item);
    plan.state.erase(out);
    plan.state.insert(in);
    return true;
}

// The rules over the kept part of the wide domain; the same part as the last plan's keeps them as they are.
void Solver_t::projectKept()
{
    m_wide.sortKept(m_kept);
    const auto same = [](const SolverWideIndex::Kept& a, const SolverWideIndex::Kept& b)
    { return a.position == b.position && a.as.id == b.as.id && a.as.weight == b.as.weight; };
    if (m_indexProjected &&
        std::equal(m_kept.begin(), m_kept.end(), m_projected.begin(), m_projected.end(), same))
        return;
    m_index.project(m_wide, m_kept);
    m_projected = m_kept;
    m_indexProjected = true;
}

// The start's positions, from the part.
void Solver_t::storeStart()
{
    std::vector<std::uint32_t>& positions = m_startAt;
    positions.clear();
    m_startIndexed = true;
    const std::vector<std::uint32_t>& wide = m_part.startPositions();
    const std::vector<double>& weights = m_part.startWeights();
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        const std::int32_t c = m_index.projectedPosition(wide[i]);
        if (c >= 0)
            positions.push_back(static_cast<std::uint32_t>(c));
        m_startIndexed =
            m_startIndexed && c >= 0 && m_index.cand(static_cast<std::uint32_t>(c)).weight == weights[i];
    }
    m_states.reset(positions, ++m_sequence);
}

// Steps into the plan, and the state they lead to (the working copy) as its new state.
void Solver_t::writePlan(const std::vector<SolverStep>& steps, Plan& plan) const
{
    for (const SolverStep& step : steps)
    {
        ActionItemSt_t item;
        item.action = step.kind;
        item.package = *m_index.cand(step.candidate).id;
        plan.steps.add(item);
    }
    if (m_startIndexed)
    {
        // The start as the plan found it, with what changed.
        for (std::uint32_t c = 0; c < m_index.size(); ++c)
        {
            const bool member = m_states.member(c);
            if (member == m_states.inStart(c))
                continue;
            const PackageIDRef_t ref(m_index.cand(c).id, m_index.cand(c).weight);
            if (member)
                plan.state.insert(ref);
            else
                plan.state.erase(ref);
        }
        return;
    }
    PackageIDRefSet_t reached;
    for (std::uint32_t c = 0; c < m_index.size(); ++c)
    {
        if (m_states.member(c))
            reached.insert(PackageIDRef_t(m_index.cand(c).id, m_index.cand(c).weight));
    }
    plan.state.swap(reached);
}

void Solver_t::closeStats()
{
    m_stats.generatedActions = m_search.pendingCount() + m_stats.processedActions;
    m_stats.wideDomain = m_index.size();
    m_stats.searchedDomain = m_search.searchedCount();
    SolverLog::stats(m_stats);
}

// The plan's steps and the working copy on the state they lead to, or false. Drop-unneeded is answered
// by the requirement closure when that decides; an install or uninstall of a target starts from a greedy
// plan, which the search then only has to beat; an impossible install ends without a search.
bool Solver_t::solveFast(ISolverSource_t& source, const PackageReference_t* target, Action action,
                         std::vector<SolverStep>& steps)
{
    m_search.prepare(target == nullptr);
    m_states.keepInstalled(!m_plainSearch && target && action == Action::install);
    SolverLog::searchStart(target, action);
    if (!m_plainSearch && !target && action == Action::uninstall)
    {
        bool decided = false;
        const bool found = SolverDropUnneeded(m_index, m_states, m_stats).plan(steps, decided);
        if (decided)
        {
            closeStats();
            return found;
        }
        m_states.unload();
        steps.clear();
        m_stats = Stats{};
    }
    return search(source, target, action, steps);
}

bool Solver_t::search(ISolverSource_t& source, const PackageReference_t* target, Action action,
                      std::vector<SolverStep>& steps)
{
    SolverSearch::Goal goal;
    goal.target = target != nullptr;
    goal.action = action;
    goal.budget = m_stateBudget;
    std::vector<SolverStep>& greedySteps = m_greedySteps;
    greedySteps.clear();
    SolverStates::Snapshot& greedyState = m_greedyState;
    // Over a part wider than one where the target was refused before a search, that is asked first.
    if (m_refusedBefore && SolverFeasibility(m_index, m_states).targetImpossible())
    {
        m_stats.impossible = true;
        closeStats();
        return false;
    }
    if (!m_plainSearch && target && m_greedy.plan(source, action, greedySteps))
    {
        m_states.snapshot(greedyState);
        goal.best = m_states.score();
        goal.removed = m_states.removedNames();
        goal.planInHand = m_stats.greedy = true;
        goal.budget = std::min<std::uint64_t>(m_stateBudget, refineBudget);
        if (m_states.keepsInstalled() && goal.removed == 0)
            goal.floor = [this, &source]
            { return SolverFeasibility(m_index, m_states).keptBound(m_answers, source); };
        else if (m_states.keepsInstalled())
            goal.floor = [this] { return SolverFeasibility(m_index, m_states).lowerBound(); };
    }
    m_states.unload();
    if (!m_plainSearch && target && action == Action::install && !m_stats.greedy &&
        (m_greedy.targetImpossible() || SolverFeasibility(m_index, m_states).targetImpossible()))
    {
        m_stats.impossible = true;
        closeStats();
        return false;
    }
    const std::int32_t result = m_search.run(source, goal);
    closeStats();
    if (result >= 0)
    {
        m_stats.greedy = false;
        m_search.stepsTo(result, steps);
        m_states.load(static_cast<std::uint32_t>(result));
        return true;
    }
    if (!m_stats.greedy)
        return false;
    steps = greedySteps;
    m_states.restore(greedyState);
    return true;
}

} // namespace TrmSetup
