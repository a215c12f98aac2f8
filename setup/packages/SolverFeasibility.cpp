#include "setup/packages/SolverFeasibility.h"

#include <algorithm>
#include <cstdint>

#include "setup/packages/SolverCycle.h"

namespace TrmSetup
{

namespace
{

constexpr std::uint32_t noVersion = UINT32_MAX;
constexpr std::uint32_t noName = UINT32_MAX;
constexpr std::int64_t noBound = INT64_MAX;
// A cost no goal reaches; sums of a few stay far from overflow.
constexpr std::int64_t unreachable = INT64_MAX / 4;
constexpr std::uint32_t noWait = UINT32_MAX;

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
    if (SolverCycle::keepsOutTarget(m_index, m_states))
        return true;
    markStart();
    return !markGoal() || !narrow();
}

bool SolverFeasibility::narrowGoal()
{
    if (m_index.targetMatches().begin == m_index.targetMatches().end)
        return false;
    m_replacesConflict = true;
    markStart();
    return markGoal() && narrow();
}

std::int64_t SolverFeasibility::lowerBound()
{
    if (!narrowGoal())
        return noBound;
    std::int64_t bound = 0;
    for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
    {
        if (!m_must[g] && m_startVersions[g] == 0)
            continue;
        std::int64_t least = noBound;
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
        if (least == noBound)
            return noBound;
        bound += least;
    }
    return bound;
}

std::int64_t SolverFeasibility::keptBound(SolverSourceCache& answers, ISolverSource_t& source)
{
    if (!narrowGoal())
        return noBound;
    // A starting package that stays holds what its requirements asked at the start: the versions of a
    // name it asks for that it does not accept never come in. Fewer names may then change: again until
    // none bans more.
    m_banned.assign(m_index.size(), 0);
    m_replaces.assign(m_index.size(), nullptr);
    for (bool banned = true; banned;)
    {
        markReach(answers, source);
        banned = banUnaccepted();
    }
    return keptCosts();
}

bool SolverFeasibility::banUnaccepted()
{
    bool banned = false;
    for (std::uint32_t s = 0; s < m_index.size(); ++s)
    {
        if (!m_states.inStart(s) || m_movable[m_index.cand(s).group])
            continue;
        for (std::uint32_t r = m_index.cand(s).reqs.begin; r < m_index.cand(s).reqs.end; ++r)
        {
            const std::int32_t h = m_index.reqGroup(r);
            if (h < 0 || m_startVersions[h] > 1)
                continue;
            const SolverIndex::Span m = m_index.reqMatches(r);
            bool met = false;
            for (std::uint32_t k = m.begin; k < m.end && !met; ++k)
                met = m_states.inStart(m_index.matchAt(k));
            if (!met)
                continue;
            const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(h));
            for (std::uint32_t v = versions.begin; v < versions.end; ++v)
            {
                if (!m_banned[v] && !m_index.matchesAny(m, v))
                {
                    m_banned[v] = 1;
                    banned = true;
                }
            }
        }
    }
    return banned;
}

// A goal that beats a plan taking nothing away holds every starting name: taking one away costs more than
// any plan that keeps them all. The search takes no change that scores above the best goal, so it removes
// no starting name; a state it goes on from lacks one only where an install replaced a starting package,
// and the one change it takes from there brings that package back. It installs only positions of its
// searched domain, which it widens by the matches of a requirement found unmet on an install and by
// packages present that block a change; a present package is a starting one or one it installed. So a
// starting version of a name the search cannot change leaves only when an install replaces it, and a
// requirement it meets fails only in the install that replaces it and in its coming back.
void SolverFeasibility::markReach(SolverSourceCache& answers, ISolverSource_t& source)
{
    m_reach.assign(m_index.size(), 0);
    m_movable.assign(m_index.groupCount(), 0);
    m_waitHead.assign(m_index.groupCount(), noWait);
    m_waiting.clear();
    m_recheck.clear();
    m_work.clear();
    for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
    {
        if (m_startVersions[g] > 1)
            setMovable(g);
    }
    const SolverIndex::Span target = m_index.targetMatches();
    for (std::uint32_t k = target.begin; k < target.end; ++k)
        reach(m_index.matchAt(k));
    while (!m_work.empty() || !m_recheck.empty())
    {
        if (m_work.empty())
        {
            const Waiting w = m_waiting[m_recheck.back()];
            m_recheck.pop_back();
            require(w.candidate, w.requirement);
            continue;
        }
        const std::uint32_t c = m_work.back();
        m_work.pop_back();
        if (!m_states.inStart(c) && !m_movable[m_index.cand(c).group])
            setMovable(m_index.cand(c).group);
        if (!m_replaces[c])
            m_replaces[c] = &answers.replacesOf(*m_index.cand(c).id, source);
        reachReplaced(c);
        for (std::uint32_t r = m_index.cand(c).reqs.begin; r < m_index.cand(c).reqs.end; ++r)
            require(c, r);
    }
}

// An install of c takes away the starting packages it replaces; the state it leads to lacks their names,
// and the only change taken from there brings one back, checking its requirements then.
void SolverFeasibility::reachReplaced(std::uint32_t c)
{
    const ISolverSource_t::RefList& replaces = *m_replaces[c];
    for (std::size_t i = 0; i < replaces.getCount(); ++i)
    {
        const std::int32_t g = m_index.groupOf(replaces[i].name);
        if (g < 0)
            continue;
        const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(g));
        for (std::uint32_t v = versions.begin; v < versions.end; ++v)
        {
            if (v != c && m_states.inStart(v) && replaces[i].match(*m_index.cand(v).id))
                reach(v);
        }
    }
}

void SolverFeasibility::reach(std::uint32_t c)
{
    if (!m_reach[c] && !m_banned[c])
    {
        m_reach[c] = 1;
        m_work.push_back(c);
    }
}

void SolverFeasibility::setMovable(std::uint32_t g)
{
    m_movable[g] = 1;
    for (std::uint32_t v = m_index.group(g).begin; v < m_index.group(g).end; ++v)
    {
        if (m_states.inStart(v))
            reach(v);
    }
    for (std::uint32_t w = m_waitHead[g]; w != noWait; w = m_waiting[w].next)
        m_recheck.push_back(w);
    m_waitHead[g] = noWait;
}

// A requirement of c that a starting version of a name the search cannot change meets, which c does not
// replace, waits until that name may change; any other brings in its matches.
void SolverFeasibility::require(std::uint32_t c, std::uint32_t r)
{
    const SolverIndex::Span m = m_index.reqMatches(r);
    const ISolverSource_t::RefList& replaces = *m_replaces[c];
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t s = m_index.matchAt(k);
        const std::uint32_t g = m_index.cand(s).group;
        if (s == c || !m_states.inStart(s) || m_movable[g])
            continue;
        bool replaced = false;
        for (std::size_t i = 0; i < replaces.getCount() && !replaced; ++i)
            replaced = replaces[i].match(*m_index.cand(s).id);
        if (replaced)
            continue;
        m_waiting.push_back(Waiting{c, r, m_waitHead[g]});
        m_waitHead[g] = static_cast<std::uint32_t>(m_waiting.size() - 1);
        return;
    }
    for (std::uint32_t k = m.begin; k < m.end; ++k)
        reach(m_index.matchAt(k));
}

bool SolverFeasibility::usable(std::uint32_t v) const
{
    if (!m_movable[m_index.cand(v).group])
        return m_states.inStart(v);
    return m_possible[v] && m_reach[v];
}

// Each name joins the forest once, below the first name found to ask for it: the target's first, then the
// required names, then every other name. A version of a name costs its exponent and, per name below, the
// least cost of a version that each of its binding requirements on that name accepts, or that name's own
// least cost when it asks nothing of it. A name's least cost is that of its cheapest usable version, for
// a name that must be present or a starting one; another name may be absent, leaving the names below it
// to their own. Every name counts once, so the roots' least costs add up to a lower bound.
std::int64_t SolverFeasibility::keptCosts()
{
    buildForest();
    const std::uint32_t groups = m_index.groupCount();
    m_cost.assign(m_index.size(), unreachable);
    m_base.assign(groups, 0);
    m_forced.assign(groups, -1);
    for (std::size_t i = m_order.size(); i-- > 0;)
    {
        const std::uint32_t h = m_order[i];
        std::int64_t least = unreachable;
        const SolverIndex::Span versions = m_index.group(h);
        for (std::uint32_t v = versions.begin; v < versions.end; ++v)
        {
            if (!usable(v))
                continue;
            const SolverIndex::Span reqs = m_index.cand(v).reqs;
            for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
            {
                const std::int32_t below = m_index.reqGroup(r);
                if (m_unmet[r] || below < 0 || m_parent[below] != h || static_cast<std::uint32_t>(below) == h)
                    continue;
                std::int64_t accepted = unreachable;
                const SolverIndex::Span m = m_index.reqMatches(r);
                for (std::uint32_t k = m.begin; k < m.end; ++k)
                {
                    if (usable(m_index.matchAt(k)))
                        accepted = std::min(accepted, m_cost[m_index.matchAt(k)]);
                }
                m_forced[below] = std::max(m_forced[below], accepted);
            }
            std::int64_t cost = m_index.exponent(v);
            for (std::uint32_t k = m_childBegin[h]; k < m_childBegin[h + 1]; ++k)
            {
                const std::uint32_t below = m_children[k];
                cost = std::min(unreachable, cost + (m_forced[below] >= 0 ? m_forced[below] : m_base[below]));
                m_forced[below] = -1;
            }
            m_cost[v] = cost;
            least = std::min(least, cost);
        }
        if (!m_must[h] && m_startVersions[h] == 0)
        {
            std::int64_t absent = 0;
            for (std::uint32_t k = m_childBegin[h]; k < m_childBegin[h + 1]; ++k)
                absent = std::min(unreachable, absent + m_base[m_children[k]]);
            least = std::min(least, absent);
        }
        m_base[h] = least;
    }
    std::int64_t bound = 0;
    for (const std::uint32_t g : m_order)
    {
        if (m_parent[g] == g)
            bound = std::min(unreachable, bound + m_base[g]);
    }
    return bound >= unreachable ? noBound : bound;
}

void SolverFeasibility::buildForest()
{
    const std::uint32_t groups = m_index.groupCount();
    m_parent.assign(groups, noName);
    m_order.clear();
    const auto grow = [this](std::uint32_t root)
    {
        if (m_parent[root] != noName)
            return;
        m_parent[root] = root;
        std::size_t i = m_order.size();
        for (m_order.push_back(root); i < m_order.size(); ++i)
        {
            const std::uint32_t h = m_order[i];
            for (std::uint32_t v = m_index.group(h).begin; v < m_index.group(h).end; ++v)
            {
                if (!usable(v))
                    continue;
                for (std::uint32_t r = m_index.cand(v).reqs.begin; r < m_index.cand(v).reqs.end; ++r)
                {
                    const std::int32_t below = m_index.reqGroup(r);
                    if (m_unmet[r] || below < 0 || m_parent[below] != noName)
                        continue;
                    m_parent[below] = h;
                    m_order.push_back(static_cast<std::uint32_t>(below));
                }
            }
        }
    };
    grow(m_index.cand(m_index.matchAt(m_index.targetMatches().begin)).group);
    for (const std::int32_t g : m_index.requiredGroups())
        grow(static_cast<std::uint32_t>(g));
    for (std::uint32_t g = 0; g < groups; ++g)
        grow(g);
    m_childBegin.assign(groups + 1, 0);
    for (const std::uint32_t g : m_order)
    {
        if (m_parent[g] != g)
            ++m_childBegin[m_parent[g] + 1];
    }
    for (std::uint32_t g = 0; g < groups; ++g)
        m_childBegin[g + 1] += m_childBegin[g];
    m_children.resize(m_order.size());
    m_work.assign(m_childBegin.begin(), m_childBegin.end() - 1);
    for (const std::uint32_t g : m_order)
    {
        if (m_parent[g] != g)
            m_children[m_work[m_parent[g]]++] = g;
    }
}

bool SolverFeasibility::narrow()
{
    m_needCount.assign(m_index.groupCount(), 0);
    m_needStamp.assign(m_index.groupCount(), 0);
    m_needBy.assign(m_index.groupCount(), noVersion);
    m_acceptStamp.assign(m_index.size(), 0);
    m_dirty.assign(m_index.size(), 1);
    m_dirtyName.assign(m_index.groupCount(), 1);
    m_stamp = 0;
    bool changed = true;
    while (changed)
    {
        changed = dropUnmetVersions();
        // A name whose versions and binding requirements are as when it was last narrowed narrows no more.
        for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
        {
            if (!m_must[g] || !m_dirtyName[g])
                continue;
            m_dirtyName[g] = 0;
            if (!narrowName(g, changed))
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
                if (m_unmet[r] == 0)
                    continue;
                m_unmet[r] = 0;
                m_dirty[d] = 1;
                m_dirtyName[m_index.cand(d).group] = 1;
                changed = true;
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
        if (!m_possible[c] || !m_dirty[c])
            continue;
        m_dirty[c] = 0;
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
                dropVersion(c);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

void SolverFeasibility::dropVersion(std::uint32_t v)
{
    m_possible[v] = 0;
    m_dirtyName[m_index.cand(v).group] = 1;
    const SolverIndex::Span by = m_index.cand(v).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
        m_dirty[m_index.requiredByAt(k)] = 1;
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
                dropVersion(y);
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
            dropVersion(i);
            changed = true;
        }
    }
}

} // namespace TrmSetup
