#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include <algorithm>
#include <set>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

bool Solver_t::meetsNameRequirements(std::uint32_t y) const
{
    // Every present or pending package that requires some version of y's name must accept y.
    const Group& g = m_groups[m_cands[y].group];
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        for (std::uint32_t k = m_cands[i].byBegin; k < m_cands[i].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d] && m_busy[d] != 1)
                continue;
            for (std::uint32_t r = m_cands[d].reqBegin; r < m_cands[d].reqEnd; ++r)
            {
                const std::uint32_t* b = m_matchFlat.data() + m_reqs[r].begin;
                const std::uint32_t* e = m_matchFlat.data() + m_reqs[r].end;
                if (b == e || m_cands[*b].group != m_cands[y].group)
                    continue;
                if (std::find(b, e, y) == e)
                    return false;
            }
        }
    }
    return true;
}

bool Solver_t::greedyRemove(std::uint32_t c, std::vector<Step>& steps, unsigned depth)
{
    if (!m_member[c])
        return true;
    if (m_busy[c] == 1 || depth > maxGreedyDepth || ++m_greedyWork > m_greedyLimit)
        return false;
    m_busy[c] = 2;
    for (std::uint32_t k = m_cands[c].byBegin; k < m_cands[c].byEnd; ++k)
    {
        const std::uint32_t d = m_requiredByFlat[k];
        if (m_member[d] && m_busy[d] != 2 && !greedyRemove(d, steps, depth + 1))
            return false;
    }
    m_busy[c] = 0;
    setMember(c, false);
    steps.push_back(Step{actionUninstall, c});
    return true;
}

std::int64_t Solver_t::chooseCandidate(std::uint32_t c, const RefMatches& m) const
{
    // The candidate the search would try first: the best install score, then the first in set order;
    // one that every present or pending package's requirements on that name accept when there is one
    // (else the candidate that breaks a pin, which fails later and leaves the conflict to the search),
    // and never one that the package replaces (it would be gone again once the package is in).
    std::int64_t bestDelta = noScore;
    std::int64_t best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
    {
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t y = m_matchFlat[k];
            if (replacedBy(c, y))
                continue;
            if (pass == 0 && !meetsNameRequirements(y))
                continue;
            std::int64_t delta = m_cands[y].exponent;
            const Group& gy = m_groups[m_cands[y].group];
            for (std::uint32_t i = gy.begin; i < y; ++i)
            {
                if (m_member[i])
                {
                    delta -= m_cands[i].exponent;
                    break;
                }
            }
            if (delta < bestDelta)
            {
                bestDelta = delta;
                best = y;
            }
        }
    }
    return best;
}

bool Solver_t::greedyInstall(std::uint32_t c, ISolverSource_t& source, std::vector<Step>& steps,
                             unsigned depth)
{
    if (m_member[c] || m_busy[c] == 1)
        return true; // in progress: a dependency cycle, installed together
    if (m_busy[c] == 2 || depth > maxGreedyDepth || ++m_greedyWork > m_greedyLimit)
        return false;
    const Group& g = m_groups[m_cands[c].group];

    for (std::uint32_t i = c + 1; i < g.end; ++i)
    {
        if (m_member[i] && !greedyRemove(i, steps, depth + 1))
            return false;
    }
    for (std::uint32_t k = m_cands[c].conflictBegin; k < m_cands[c].conflictEnd; ++k)
    {
        const std::uint32_t y = m_conflictFlat[k];
        if (m_busy[y] == 1)
            return false;
        if (m_member[y] && !greedyRemove(y, steps, depth + 1))
            return false;
    }
    for (std::uint32_t o = g.begin; o < c; ++o)
    {
        if (!m_member[o])
            continue;
        for (std::uint32_t k = m_cands[o].byBegin; k < m_cands[o].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d])
                continue;
            if (needsOlderOnly(d, o, c) && !greedyRemove(d, steps, depth + 1))
                return false;
        }
        if (m_busy[o] != 0)
            return false;
        setMember(o, false);
    }
    loadReplaces(c, source);
    for (std::int32_t r = m_cands[c].replBegin; r < m_cands[c].replEnd; ++r)
    {
        const RefMatches m = m_repls[r];
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_matchFlat[k];
            if (!m_member[victim])
                continue;
            if (m_busy[victim] != 0)
                return false;
            for (std::uint32_t j = m_cands[victim].byBegin; j < m_cands[victim].byEnd; ++j)
            {
                const std::uint32_t d = m_requiredByFlat[j];
                if (m_member[d] && !greedyRemove(d, steps, depth + 1))
                    return false;
            }
            setMember(victim, false);
        }
    }

    // Requirements in list order; a later install may take away what met an earlier one (an older version
    // that replaces a newer one goes with its dependents), so they are checked again a few times.
    m_busy[c] = 1;
    bool allMet = false;
    for (int round = 0; round < 4 && !allMet; ++round)
    {
        allMet = true;
        for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd; ++r)
        {
            const RefMatches m = m_reqs[r];
            bool met = workMatches(m);
            for (std::uint32_t k = m.begin; k < m.end && !met; ++k)
                met = m_busy[m_matchFlat[k]] == 1;
            if (met)
                continue;
            allMet = false;
            const std::int64_t best = chooseCandidate(c, m);
            if (best < 0 || !greedyInstall(static_cast<std::uint32_t>(best), source, steps, depth + 1))
                return false;
        }
    }
    // A requirement that came back to this name in another version put that version in: both cannot stay,
    // and taking it away again would break what needs it.
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        if (i != c && m_member[i])
            return false;
    }
    m_busy[c] = 0;
    setMember(c, true);
    steps.push_back(Step{actionInstall, c});
    return true;
}

bool Solver_t::greedyGoal(std::int32_t action, const std::vector<Step>& steps) const
{
    // The result must be a goal and consistent: every installed step keeps its requirements, meets no
    // conflict and finds nothing it replaces (a blocker removed later may have taken a requirement away).
    bool targetPresent = false;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
        targetPresent |= m_member[m_matchFlat[k]] != 0;
    if (targetPresent != (action == actionInstall) || !isValidWork())
        return false;
    for (const Step& step : steps)
    {
        if (step.kind != actionInstall || !m_member[step.candidate])
            continue;
        const Cand& c = m_cands[step.candidate];
        for (std::uint32_t r = c.reqBegin; r < c.reqEnd; ++r)
        {
            if (!workMatches(m_reqs[r]))
                return false;
        }
        for (std::uint32_t k = c.conflictBegin; k < c.conflictEnd; ++k)
        {
            if (m_member[m_conflictFlat[k]])
                return false;
        }
        for (std::int32_t r = c.replBegin; r < c.replEnd; ++r)
        {
            for (std::uint32_t k = m_repls[r].begin; k < m_repls[r].end; ++k)
            {
                const std::uint32_t victim = m_matchFlat[k];
                if (victim != step.candidate && m_member[victim])
                    return false;
            }
        }
    }
    return true;
}

bool Solver_t::greedyPlan(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                          std::vector<Step>& steps)
{
    if (!target)
        return false;
    // The greedy plan's effort stays linear in the domain: past this, the conflicts are left to the search.
    m_greedyWork = 0;
    m_greedyLimit = 1000 + 8 * static_cast<std::uint64_t>(m_cands.size());
    if (action != actionInstall)
    {
        bool ok = true;
        for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd && ok; ++k)
        {
            ok = greedyRemove(m_matchFlat[k], steps, 0);
        }
        return ok && greedyGoal(action, steps);
    }
    // Each candidate of the target in turn: the best goal score wins, then the shorter plan, then set order.
    std::int64_t bestScore = noScore;
    std::size_t bestSteps = 0;
    std::int64_t bestCandidate = -1;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
    {
        const std::uint32_t y = m_matchFlat[k];
        if (m_member[y])
            continue;
        steps.clear();
        if (greedyInstall(y, source, steps, 0) && greedyGoal(action, steps))
        {
            std::sort(m_touched.begin(), m_touched.end());
            m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
            const std::int64_t score = workScore();
            if (score < bestScore || (score == bestScore && steps.size() < bestSteps))
            {
                bestScore = score;
                bestSteps = steps.size();
                bestCandidate = y;
            }
        }
        unloadWork();
        std::fill(m_busy.begin(), m_busy.end(), 0);
    }
    steps.clear();
    if (bestCandidate < 0)
        return false;
    return greedyInstall(static_cast<std::uint32_t>(bestCandidate), source, steps, 0);
}

bool Solver_t::solveDropUnneeded(std::vector<Step>& steps, bool& decided)
{
    decided = false;
    const std::size_t n = m_cands.size();
    std::vector<std::uint8_t> keep(n, 0);
    std::vector<std::uint32_t> stack;
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
        {
            decided = true; // a required name that nothing offers: no valid state
            return false;
        }
        std::uint32_t present = 0;
        std::uint32_t which = 0;
        for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end; ++i)
        {
            if (m_inStart[i])
            {
                ++present;
                which = i;
            }
        }
        if (present == 0)
        {
            decided = true; // removals never bring a missing name back
            return false;
        }
        if (present > 1)
            return false; // which version stays is a real choice: search
        if (!keep[which])
        {
            keep[which] = 1;
            stack.push_back(which);
        }
    }
    // Everything the kept packages require (every present version a requirement matches).
    while (!stack.empty())
    {
        const std::uint32_t d = stack.back();
        stack.pop_back();
        for (std::uint32_t r = m_cands[d].reqBegin; r < m_cands[d].reqEnd; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
            {
                const std::uint32_t m = m_matchFlat[k];
                if (m_inStart[m] && !keep[m])
                {
                    keep[m] = 1;
                    stack.push_back(m);
                }
            }
        }
    }

    // Remove the rest, dependents first; among the removable ones the lowest weight first (the highest
    // score), then set order. A cycle of unneeded packages is broken at its best member.
    std::vector<std::uint32_t> pending(n, 0);
    std::size_t toRemove = 0;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        if (!m_inStart[x] || keep[x])
            continue;
        ++toRemove;
        for (std::uint32_t k = m_cands[x].byBegin; k < m_cands[x].byEnd; ++k)
        {
            if (m_inStart[m_requiredByFlat[k]])
                ++pending[x];
        }
    }
    decided = true;
    if (toRemove == 0)
        return false;

    using Key = std::pair<std::int32_t, std::uint32_t>; // (-exponent, position): smallest first
    std::set<Key> ready;
    std::set<Key> remaining;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        if (!m_inStart[x] || keep[x])
            continue;
        const Key key{-m_cands[x].exponent, x};
        remaining.insert(key);
        if (pending[x] == 0)
            ready.insert(key);
    }
    std::int64_t score = m_startScore;
    while (!remaining.empty())
    {
        const Key key = ready.empty() ? *remaining.begin() : *ready.begin();
        const std::uint32_t x = key.second;
        ready.erase(key);
        remaining.erase(key);
        setMember(x, false);
        score -= m_cands[x].exponent;
        steps.push_back(Step{actionUninstall, x});
        ++m_stats.processedActions;
        ++m_stats.processedStates;
        dumpWork(score);
        for (std::uint32_t r = m_cands[x].reqBegin; r < m_cands[x].reqEnd; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
            {
                const std::uint32_t m = m_matchFlat[k];
                if (!m_inStart[m] || keep[m] || !m_member[m] || pending[m] == 0)
                    continue;
                if (--pending[m] == 0)
                    ready.insert(Key{-m_cands[m].exponent, m});
            }
        }
    }
    m_stats.generatedActions = m_stats.processedActions;
    m_stats.direct = true;
    return true;
}

} // namespace TrmSetup
