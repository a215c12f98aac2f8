#include "setup/packages/SolverFeasibility.h"

#include <algorithm>
#include <cstdint>

namespace TrmSetup
{

namespace
{

constexpr std::uint32_t noVersion = UINT32_MAX;
constexpr std::uint32_t noName = UINT32_MAX;

} // namespace

bool SolverFeasibility::targetImpossible()
{
    const SolverIndex::Span target = m_index.targetMatches();
    if (target.begin == target.end)
        return false;
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        if (m_states.inStart(m_index.matchAt(k)))
            return false;
    }
    markStart();
    return !markGoal() || !narrow();
}

std::int64_t SolverFeasibility::lowerBound()
{
    constexpr std::int64_t none = INT64_MAX;
    if (m_index.targetMatches().begin == m_index.targetMatches().end)
        return none;
    m_replacesConflict = true;
    markStart();
    if (!markGoal() || !narrow())
        return none;
    std::int64_t bound = 0;
    for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
    {
        if (!m_must[g] && m_startVersions[g] == 0)
            continue;
        std::int64_t least = none;
        std::int64_t away = SolverStates::removedNameCost;
        const SolverIndex::Span versions = m_index.group(g);
        for (std::uint32_t v = versions.begin; v < versions.end; ++v)
        {
            if (m_possible[v])
                least = std::min<std::int64_t>(least, m_index.exponent(v));
            if (m_states.inStart(v))
                away += m_index.exponent(v);
        }
        if (!m_must[g])
            least = std::min(least, away);
        if (least == none)
            return none;
        bound += least;
    }
    return bound;
}

bool SolverFeasibility::narrow()
{
    m_needCount.assign(m_index.groupCount(), 0);
    m_needStamp.assign(m_index.groupCount(), 0);
    m_needBy.assign(m_index.groupCount(), noVersion);
    m_acceptStamp.assign(m_index.size(), 0);
    m_stamp = 0;
    bool changed = true;
    while (changed)
    {
        changed = dropUnmetVersions();
        for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
        {
            if (m_must[g] && !narrowName(g, changed))
                return false;
        }
        changed = markLeavers() || changed;
    }
    return true;
}

void SolverFeasibility::markStart()
{
    m_unmet.assign(m_index.reqCount(), 0);
    m_left.assign(m_index.size(), stays);
    m_leavers.clear();
    m_startVersions.assign(m_index.groupCount(), 0);
    for (std::uint32_t c = 0; c < m_index.size(); ++c)
    {
        if (!m_states.inStart(c))
            continue;
        const SolverIndex::Cand& cand = m_index.cand(c);
        if (m_startVersions[cand.group] < 2)
            ++m_startVersions[cand.group];
        for (std::uint32_t r = cand.reqs.begin; r < cand.reqs.end; ++r)
        {
            const SolverIndex::Span m = m_index.reqMatches(r);
            bool met = false;
            for (std::uint32_t k = m.begin; k < m.end && !met; ++k)
                met = m_states.inStart(m_index.matchAt(k));
            m_unmet[r] = met ? 0 : 1;
        }
    }
}

// A starting package that leaves for a while (it cannot be in the goal, or a package it requires leaves),
// with no newer version that can be in the goal, goes by a removal at last: an update keeps every present
// dependent requiring the new version, and a removal waits until nothing present requires it. So its
// starting dependents leave for a while too, and come back with every requirement met.
bool SolverFeasibility::markLeavers()
{
    bool changed = false;
    for (std::uint32_t c = 0; c < m_index.size(); ++c)
    {
        if (m_states.inStart(c) && !m_possible[c] && m_left[c] == stays)
        {
            m_left[c] = leaves;
            m_leavers.push_back(c);
        }
    }
    for (std::size_t i = 0; i < m_leavers.size();)
    {
        const std::uint32_t c = m_leavers[i];
        const SolverIndex::Span g = m_index.versionsOf(c);
        bool newer = false;
        for (std::uint32_t v = c + 1; v < g.end && !newer; ++v)
            newer = m_possible[v] != 0;
        if (newer)
        {
            ++i; // again when the newer versions have gone
            continue;
        }
        m_leavers[i] = m_leavers.back();
        m_leavers.pop_back();
        m_left[c] = removed;
        const SolverIndex::Span by = m_index.cand(c).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = m_index.requiredByAt(k);
            if (!m_states.inStart(d) || m_left[d] != stays)
                continue;
            m_left[d] = leaves;
            m_leavers.push_back(d);
            for (std::uint32_t r = m_index.cand(d).reqs.begin; r < m_index.cand(d).reqs.end; ++r)
            {
                changed = changed || m_unmet[r] != 0;
                m_unmet[r] = 0;
            }
        }
    }
    return changed;
}

bool SolverFeasibility::markGoal()
{
    m_possible.assign(m_index.size(), 1);
    m_must.assign(m_index.groupCount(), 0);
    for (std::int32_t g : m_index.requiredGroups())
    {
        if (g < 0)
            return false;
        m_must[g] = 1;
    }
    const SolverIndex::Span target = m_index.targetMatches();
    const std::uint32_t targetGroup = m_index.cand(m_index.matchAt(target.begin)).group;
    m_must[targetGroup] = 1;
    const SolverIndex::Span versions = m_index.group(targetGroup);
    for (std::uint32_t i = versions.begin; i < versions.end; ++i)
        m_possible[i] = 0;
    for (std::uint32_t k = target.begin; k < target.end; ++k)
        m_possible[m_index.matchAt(k)] = 1;
    return true;
}

bool SolverFeasibility::conflicts(std::uint32_t c, std::uint32_t m) const
{
    if (m_states.inStart(c) && m_states.inStart(m))
        return false;
    if (m_replacesConflict && c != m && (m_index.replacedBy(c, m) || m_index.replacedBy(m, c)))
        return true;
    const SolverIndex::Span partners = m_index.cand(c).conflicts;
    for (std::uint32_t k = partners.begin; k < partners.end; ++k)
    {
        if (m_index.conflictAt(k) == m)
            return true;
    }
    return false;
}

bool SolverFeasibility::dropUnmetVersions()
{
    bool changed = false;
    for (std::uint32_t c = 0; c < m_index.size(); ++c)
    {
        if (!m_possible[c])
            continue;
        for (std::uint32_t r = m_index.cand(c).reqs.begin; r < m_index.cand(c).reqs.end; ++r)
        {
            if (m_unmet[r])
                continue;
            const SolverIndex::Span m = m_index.reqMatches(r);
            bool any = false;
            for (std::uint32_t k = m.begin; k < m.end && !any; ++k)
                any = m_possible[m_index.matchAt(k)] && !conflicts(c, m_index.matchAt(k));
            if (!any)
            {
                m_possible[c] = 0;
                changed = true;
                break;
            }
        }
    }
    return changed;
}

bool SolverFeasibility::narrowName(std::uint32_t g, bool& changed)
{
    ++m_stamp;
    std::uint32_t only = 0;
    const std::uint32_t versions = countNeeds(g, only);
    if (versions == 0)
        return false;
    // Every possible version of g requires h: h must be present, in a version one of them accepts. The
    // versions every such name accepts are marked in one walk; a name that requires itself may lose
    // versions on the way, so then each name is taken on its own.
    const bool requiresItself = m_needStamp[g] == m_stamp && m_needCount[g] == versions;
    if (!requiresItself)
        markAccepted(g, versions, noName);
    for (std::uint32_t h : m_needGroups)
    {
        if (m_needCount[h] != versions)
            continue;
        if (requiresItself)
            markAccepted(g, versions, h);
        keepAccepted(h, changed);
    }
    if (versions == 1)
    {
        // Everything conflicting with the only version goes.
        const SolverIndex::Span partners = m_index.cand(only).conflicts;
        for (std::uint32_t k = partners.begin; k < partners.end; ++k)
        {
            const std::uint32_t y = m_index.conflictAt(k);
            if (m_possible[y] && !(m_states.inStart(y) && m_states.inStart(only)))
            {
                m_possible[y] = 0;
                changed = true;
            }
        }
    }
    return true;
}

std::uint32_t SolverFeasibility::countNeeds(std::uint32_t g, std::uint32_t& only)
{
    std::uint32_t versions = 0;
    m_needGroups.clear();
    const SolverIndex::Span run = m_index.group(g);
    for (std::uint32_t v = run.begin; v < run.end; ++v)
    {
        if (!m_possible[v])
            continue;
        ++versions;
        only = v;
        // Each name v requires counts once for v.
        const SolverIndex::Span reqs = m_index.cand(v).reqs;
        for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
        {
            const std::int32_t h = m_index.reqGroup(r);
            if (h < 0 || m_unmet[r])
                continue;
            if (m_needStamp[h] != m_stamp)
            {
                m_needStamp[h] = m_stamp;
                m_needCount[h] = 0;
                m_needBy[h] = noVersion;
                m_needGroups.push_back(static_cast<std::uint32_t>(h));
            }
            if (m_needBy[h] != v)
            {
                m_needBy[h] = v;
                ++m_needCount[h];
            }
        }
    }
    return versions;
}

// Marks the versions of h (noName: of every name all versions of g require) that a binding requirement
// of a possible version of g accepts. (With several requirements of one version on a name the union is
// wider than needed: still sound.) A requirement matches versions of its own name only.
void SolverFeasibility::markAccepted(std::uint32_t g, std::uint32_t versions, std::uint32_t h)
{
    const SolverIndex::Span run = m_index.group(g);
    for (std::uint32_t v = run.begin; v < run.end; ++v)
    {
        if (!m_possible[v])
            continue;
        for (std::uint32_t r = m_index.cand(v).reqs.begin; r < m_index.cand(v).reqs.end; ++r)
        {
            const std::int32_t name = m_index.reqGroup(r);
            if (m_unmet[r] || name < 0)
                continue;
            const auto n = static_cast<std::uint32_t>(name);
            if (h == noName ? m_needCount[n] != versions : n != h)
                continue;
            const SolverIndex::Span m = m_index.reqMatches(r);
            for (std::uint32_t k = m.begin; k < m.end; ++k)
                m_acceptStamp[m_index.matchAt(k)] = m_stamp;
        }
    }
}

// h must be present, in a version marked accepted.
void SolverFeasibility::keepAccepted(std::uint32_t h, bool& changed)
{
    if (!m_must[h])
    {
        m_must[h] = 1;
        changed = true;
    }
    const SolverIndex::Span versions = m_index.group(h);
    for (std::uint32_t i = versions.begin; i < versions.end; ++i)
    {
        if (m_states.inStart(i) && m_startVersions[h] > 1)
            continue; // may stay beside an accepted one
        if (m_possible[i] && m_acceptStamp[i] != m_stamp)
        {
            m_possible[i] = 0;
            changed = true;
        }
    }
}

} // namespace TrmSetup
