#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include <algorithm>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

Solver_t::Solver_t() = default;
Solver_t::~Solver_t() noexcept(false) = default;

PackageIDRefSet_t Solver_t::getSearchedDomain() const
{
    PackageIDRefSet_t result;
    for (std::uint32_t c : m_searched)
        result.insert(PackageIDRef_t(m_cands[c].id, m_cands[c].weight));
    return result;
}

std::vector<PackageIDRef_t> Solver_t::getRequiredBy(const PackageID_t& id) const
{
    std::vector<PackageIDRef_t> result;
    const std::int32_t x = positionOf(id);
    if (x < 0)
        return result;
    for (std::uint32_t k = m_cands[x].byBegin; k < m_cands[x].byEnd; ++k)
    {
        const Cand& d = m_cands[m_requiredByFlat[k]];
        result.emplace_back(d.id, d.weight);
    }
    return result;
}

bool Solver_t::hasConflict(const PackageID_t& a, const PackageID_t& b) const
{
    return m_conflicts.find(ConflictPair{PackageIDRef_t(&a, 1.0), PackageIDRef_t(&b, 1.0)}) != nullptr;
}

bool Solver_t::createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                 Plan& plan, std::int32_t action)
{
    // Nothing to do when the state already is what the target asks and it is valid.
    bool matched = false;
    for (auto it = plan.state.getFwIter(); it.hasItems() && !matched;)
        matched = target.match(*it.getNext().id);
    if (matched == (action == actionInstall))
    {
        NameSet_t present;
        for (auto it = plan.state.getFwIter(); it.hasItems();)
            present.insert(it.getNext().id->name);
        std::uint32_t requiredPresent = 0;
        const NameSet_t& required = solver.m_requiredNames;
        for (auto it = required.getFwIter(); it.hasItems();)
        {
            if (present.find(it.getNext()))
                ++requiredPresent;
        }
        if (requiredPresent == required.getCount())
            return true;
    }

    const bool offered = !solver.candidatesOf(target, source).empty();
    if (!offered)
    {
        static const char* const fn = "TrmSetup::Solver_t::createInstallPlan";
        throw SolverPackageNotFoundException_t(CodeLocation{fn, __LINE__, fn}, target);
    }
    return createPlan(solver, source, plan, &target, action);
}

bool Solver_t::createPlan(Solver_t& solver, ISolverSource_t& source, Plan& plan,
                          const PackageReference_t* target, std::int32_t action)
{
    Solver_t& s = solver;
    s.m_states.clear();
    s.m_stateTable.assign(64, StateSlot{});
    s.m_queue.clear();
    s.m_stats = Stats{};
    s.m_touched.clear();

    s.buildDomain(target, source, plan.state);
    s.buildRequiredBy(source);

    // The starting state, the target's matches and the groups of the required names.
    const std::size_t n = s.m_cands.size();
    s.m_inStart.assign(n, 0);
    s.m_startScore = 0;
    s.m_startSize = 0;
    for (auto it = plan.state.getFwIter(); it.hasItems();)
    {
        const std::int32_t c = s.positionOf(*it.getNext().id);
        if (c < 0 || s.m_inStart[c])
            continue;
        s.m_inStart[c] = 1;
        s.m_startScore += s.m_cands[c].exponent;
        ++s.m_startSize;
    }
    s.m_member = s.m_inStart;
    s.m_targetMatchBegin = s.m_targetMatchEnd = static_cast<std::int32_t>(s.m_matchFlat.size());
    if (target)
    {
        s.matchInto(*target, s.m_matchFlat);
        s.m_targetMatchEnd = static_cast<std::int32_t>(s.m_matchFlat.size());
    }
    s.m_requiredGroups.clear();
    for (auto it = s.m_requiredNames.getFwIter(); it.hasItems();)
        s.m_requiredGroups.push_back(s.groupOf(it.getNext()));

    State start;
    start.score = s.m_startScore;
    start.size = s.m_startSize;
    start.change.sequence = ++s.m_sequence;
    s.m_states.push_back(start);
    s.indexState(mixHash(0xCBF29CE484222325ull, 0xFFFFFFFFull), 0); // the empty difference

    std::vector<Step> steps;
    std::int32_t resultState = -1;
    bool found = false;
    try
    {
        found = s.solveFast(source, target, action, steps, resultState);
    }
    catch (...)
    {
        s.unloadWork();
        throw;
    }
    if (!found)
    {
        s.unloadWork();
        return false;
    }

    for (const Step& step : steps)
    {
        ActionItemSt_t item;
        item.action = step.kind;
        item.package = *s.m_cands[step.candidate].id;
        plan.steps.add(item);
    }
    PackageIDRefSet_t reached;
    for (std::uint32_t c = 0; c < n; ++c)
    {
        if (s.m_member[c])
            reached.insert(PackageIDRef_t(s.m_cands[c].id, s.m_cands[c].weight));
    }
    s.unloadWork();
    plan.state.swap(reached);
    return true;
}

} // namespace TrmSetup
