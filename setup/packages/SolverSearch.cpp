#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"
#include <algorithm>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

bool Solver_t::addSearched(std::uint32_t candidate)
{
    if (m_inSearched[candidate])
        return false;
    m_inSearched[candidate] = 1;
    m_searched.insert(std::lower_bound(m_searched.begin(), m_searched.end(), candidate), candidate);
    return true;
}

void Solver_t::pushChange(std::uint32_t candidate, std::uint32_t state)
{
    StateChange_t change;
    change.from = static_cast<std::int32_t>(state);
    change.candidate = static_cast<std::int32_t>(candidate);
    const std::int64_t base = m_states[state].score;
    if (stateContains(state, candidate))
    {
        change.kind = actionUninstall;
        change.score = base - m_cands[candidate].exponent;
    }
    else
    {
        change.kind = actionInstall;
        std::int64_t score = base;
        const Group& g = m_groups[m_cands[candidate].group];
        for (std::uint32_t i = g.begin; i < candidate; ++i)
        {
            if (stateContains(state, i))
            {
                score -= m_cands[i].exponent;
                break;
            }
        }
        change.score = score + m_cands[candidate].exponent;
    }
    change.sequence = ++m_sequence;
    m_queue.input(change);
}

void Solver_t::generateChanges(std::uint32_t state, std::int32_t action)
{
    // The working copy holds the state: membership is read from it.
    const std::int64_t base = m_states[state].score;
    StateChange_t change;
    change.from = static_cast<std::int32_t>(state);
    for (std::uint32_t m : m_searched)
    {
        change.candidate = static_cast<std::int32_t>(m);
        if (m_member[m])
        {
            change.kind = actionUninstall;
            change.score = base - m_cands[m].exponent;
        }
        else if (action == actionInstall)
        {
            change.kind = actionInstall;
            std::int64_t score = base;
            const Group& g = m_groups[m_cands[m].group];
            for (std::uint32_t i = g.begin; i < m; ++i)
            {
                if (m_member[i])
                {
                    score -= m_cands[i].exponent;
                    break;
                }
            }
            change.score = score + m_cands[m].exponent;
        }
        else
        {
            continue;
        }
        change.sequence = ++m_sequence;
        m_queue.input(change);
    }
}

bool Solver_t::wideningFailure(std::uint32_t candidate, std::uint32_t from)
{
    if (addSearched(candidate))
        pushChange(candidate, from);
    return false;
}

void Solver_t::extendSearchDomain(std::uint32_t reqIndex, std::uint32_t from)
{
    const RefMatches& m = m_reqs[reqIndex];
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        if (addSearched(m_matchFlat[k]))
            pushChange(m_matchFlat[k], from);
    }
}

bool Solver_t::applyRemove(std::uint32_t candidate, std::uint32_t from)
{
    const Cand& x = m_cands[candidate];
    for (std::uint32_t k = x.byBegin; k < x.byEnd; ++k)
    {
        const std::uint32_t d = m_requiredByFlat[k];
        if (m_member[d])
        {
            if (addSearched(d))
                pushChange(d, from);
            return false;
        }
    }
    setMember(candidate, false);
    return true;
}

bool Solver_t::applyInstall(const StateChange_t& change, ISolverSource_t& source)
{
    const auto x = static_cast<std::uint32_t>(change.candidate);
    const auto from = static_cast<std::uint32_t>(change.from);
    const Group& g = m_groups[m_cands[x].group];

    // A newer version (or the candidate itself) present.
    for (std::uint32_t i = x; i < g.end; ++i)
    {
        if (m_member[i])
            return wideningFailure(i, from);
    }
    // Conflicts with the from-state.
    for (std::uint32_t k = m_cands[x].conflictBegin; k < m_cands[x].conflictEnd; ++k)
    {
        if (stateContains(from, m_conflictFlat[k]))
            return wideningFailure(m_conflictFlat[k], from);
    }
    // Older versions go, unless a present dependent needs the old one and not this one.
    for (std::uint32_t o = g.begin; o < x; ++o)
    {
        if (!m_member[o])
            continue;
        for (std::uint32_t k = m_cands[o].byBegin; k < m_cands[o].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d])
                continue;
            if (needsOlderOnly(d, o, x))
                return wideningFailure(d, from);
        }
        setMember(o, false);
    }
    // Replaced packages.
    loadReplaces(x, source);
    for (std::int32_t r = m_cands[x].replBegin; r < m_cands[x].replEnd; ++r)
    {
        const RefMatches m = m_repls[r];
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_matchFlat[k];
            if (m_member[victim] && !applyRemove(victim, from))
                return wideningFailure(victim, from);
        }
    }
    // Requirements, against what is present now.
    for (std::uint32_t r = m_cands[x].reqBegin; r < m_cands[x].reqEnd; ++r)
    {
        if (!workMatches(m_reqs[r]))
        {
            extendSearchDomain(r, from);
            return false;
        }
    }
    setMember(x, true);
    return true;
}

bool Solver_t::solveFast(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                         std::vector<Step>& steps, std::int32_t& resultState)
{
    static const char* const fn = "TrmSetup::Solver_t::solveFast";
    const std::size_t n = m_cands.size();
    m_inSearched.assign(n, 0);
    m_searched.clear();
    m_busy.assign(n, 0);
    resultState = -1;

    if (!target)
    {
        for (std::uint32_t c = 0; c < n; ++c)
        {
            m_inSearched[c] = 1;
            m_searched.push_back(c);
        }
    }
    else
    {
        for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
            addSearched(m_matchFlat[k]);
    }
    if (ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelInfo))
    {
        LineFormat fmt;
        if (target)
        {
            fmt.setPatternChar("Generating install plan for %1 (action: %2)");
            fmt.setArg(target->toString());
        }
        else
        {
            fmt.setPatternChar("Generating install plan for all packages (action: %1)");
        }
        fmt.setArgChar(actionText(action));
        writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
    }

    // Drop-unneeded: what stays is the requirement closure of the required names.
    if (!m_plainSearch && !target && action == actionUninstall)
    {
        bool decided = false;
        const bool found = solveDropUnneeded(steps, decided);
        if (decided)
        {
            m_stats.wideDomain = n;
            m_stats.searchedDomain = m_searched.size();
            dumpStats();
            return found;
        }
        unloadWork();
        steps.clear();
        m_stats = Stats{};
    }

    // A greedy plan first: when the search cannot beat it, it is the plan.
    std::int64_t best = noScore;
    std::vector<Step> greedySteps;
    if (!m_plainSearch && target && greedyPlan(source, target, action, greedySteps))
    {
        std::sort(m_touched.begin(), m_touched.end());
        m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
        best = workScore();
        m_stats.greedy = true;
    }
    else
    {
        greedySteps.clear();
    }
    if (!m_plainSearch && target && action == actionInstall && !m_stats.greedy)
    {
        unloadWork();
        std::fill(m_busy.begin(), m_busy.end(), 0);
        if (targetImpossible())
        {
            m_stats.impossible = true;
            m_stats.wideDomain = n;
            m_stats.searchedDomain = m_searched.size();
            dumpStats();
            return false;
        }
    }
    std::vector<std::uint32_t> greedyTouched;
    std::vector<std::uint8_t> greedyMember;
    if (m_stats.greedy)
    {
        greedyTouched = m_touched;
        for (std::uint32_t c : greedyTouched)
            greedyMember.push_back(m_member[c]);
    }
    unloadWork();
    std::fill(m_busy.begin(), m_busy.end(), 0);

    // Improving on a greedy plan is worth a bounded effort only.
    const std::uint64_t budget =
        m_stats.greedy ? std::min<std::uint64_t>(m_stateBudget, refineBudget) : m_stateBudget;
    std::int64_t resultSize = 0;
    generateChanges(0, action);
    // The working copy stays on the last state loaded (its changes up to loadedMark); a change's own
    // edits are undone after it, so the next change from the same state needs no loading.
    std::int32_t loaded = 0;
    std::size_t loadedMark = 0;
    const auto undoChange = [this, &loadedMark]()
    {
        for (std::size_t i = m_touched.size(); i > loadedMark; --i)
            m_member[m_touched[i - 1]] ^= 1;
        m_touched.resize(loadedMark);
    };
    while (m_queue.hasItems())
    {
        ++m_stats.processedActions;
        const StateChange_t change = m_queue.output();
        if (best != noScore && change.score >= best)
            break;
        if (change.from != loaded)
        {
            unloadWork();
            loadWork(static_cast<std::uint32_t>(change.from));
            loaded = change.from;
            loadedMark = m_touched.size();
        }
        bool ok = false;
        if (change.kind == actionInstall)
        {
            ok = applyInstall(change, source);
        }
        else if (change.kind == actionUninstall)
        {
            ok = m_member[change.candidate] && applyRemove(static_cast<std::uint32_t>(change.candidate),
                                                           static_cast<std::uint32_t>(change.from));
        }
        if (!ok)
        {
            undoChange();
            continue;
        }
        const std::int32_t state = insertState(change);
        if (state < 0)
        {
            undoChange();
            continue;
        }
        ++m_stats.processedStates;
        dumpWork(change.score);
        if (target)
        {
            bool matched = false;
            for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd && !matched; ++k)
                matched = m_member[m_matchFlat[k]] != 0;
            if (matched == (action == actionInstall) && isValidWork())
            {
                const std::int64_t s = m_states[state].score;
                if (s < best)
                {
                    best = s;
                    resultState = state;
                }
            }
        }
        else
        {
            const std::int64_t size = m_states[state].size;
            if (resultState < 0 || (action == actionInstall && size > resultSize) ||
                (action != actionInstall && size < resultSize))
            {
                if (isValidWork())
                {
                    resultState = state;
                    resultSize = size;
                }
            }
        }
        generateChanges(static_cast<std::uint32_t>(state), action);
        undoChange();
        if (m_states.size() > budget || m_queue.getCount() > 32 * budget)
        {
            if (resultState < 0 && !m_stats.greedy)
            {
                m_stats.generatedActions = m_queue.getCount() + m_stats.processedActions;
                throw SolverLimitException_t(CodeLocation{fn, __LINE__, fn}, m_states.size());
            }
            m_stats.budgetHit = true;
            break;
        }
    }
    unloadWork();
    m_stats.generatedActions = m_queue.getCount() + m_stats.processedActions;
    m_stats.wideDomain = n;
    m_stats.searchedDomain = m_searched.size();
    dumpStats();

    if (resultState >= 0)
    {
        m_stats.greedy = false;
        std::vector<Step> reversed;
        for (std::int32_t s = resultState; s >= 0;)
        {
            const StateChange_t& change = m_states[s].change;
            if (change.candidate < 0)
                break;
            reversed.push_back(Step{change.kind, static_cast<std::uint32_t>(change.candidate)});
            s = change.from;
        }
        steps.assign(reversed.rbegin(), reversed.rend());
        loadWork(static_cast<std::uint32_t>(resultState));
        return true;
    }
    if (m_stats.greedy)
    {
        steps = greedySteps;
        for (std::size_t i = 0; i < greedyTouched.size(); ++i)
            setMember(greedyTouched[i], greedyMember[i] != 0);
        return true;
    }
    return false;
}

} // namespace TrmSetup
