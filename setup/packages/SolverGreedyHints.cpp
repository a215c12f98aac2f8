// SolverGreedyPlan, hints: a try that fails shows which version of a name the packages it began need; the
// next try prefers those versions, and versions of other names that accept them.
#include <algorithm>
#include <iterator>
#include <tuple>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

void SolverGreedyPlan::tried(std::uint32_t c)
{
    if (m_triedFlag[c])
        return;
    m_triedFlag[c] = true;
    m_tried.push_back(c);
}

// Every version of name n has a requirement on v's name that v does not meet.
bool SolverGreedyPlan::refusedBy(std::uint32_t n, std::uint32_t v) const
{
    const SolverIndex::Span versions = m_index.group(n);
    for (std::uint32_t u = versions.begin; u < versions.end; ++u)
    {
        if (misfits(u, v) == 0)
            return false;
    }
    return true;
}

// How many requirements of u ask for v's name and refuse v; with v < 0, how many refuse their name's hint.
std::uint32_t SolverGreedyPlan::misfits(std::uint32_t u, std::int64_t v) const
{
    std::uint32_t n = 0;
    for (std::uint32_t r = m_index.cand(u).reqs.begin; r < m_index.cand(u).reqs.end; ++r)
    {
        const std::int32_t g = m_index.reqGroup(r);
        if (g < 0)
            continue;
        const std::int64_t wanted = v >= 0 ? v : m_hints[static_cast<std::uint32_t>(g)];
        if (wanted >= 0 &&
            (v < 0 || m_index.cand(static_cast<std::uint32_t>(v)).group == static_cast<std::uint32_t>(g)) &&
            !m_index.matchesAny(m_index.reqMatches(r), static_cast<std::uint32_t>(wanted)))
            ++n;
    }
    return n;
}

// For every name that two or more requirements of the packages the tries began ask for, the version that
// the fewest of the tried names refuse in all their versions, then whose own requirements refuse the
// fewest hints, then that most of those requirements accept; the present hint, else the newest, among
// equals. Passes until the hints settle, since one name's hint counts in another's. True when one changed.
bool SolverGreedyPlan::learnHints()
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& asked = m_asked; // name, requirement
    std::vector<std::uint32_t>& names = m_askedNames;
    asked.clear();
    names.clear();
    for (std::uint32_t c : m_tried)
    {
        for (std::uint32_t r = m_index.cand(c).reqs.begin; r < m_index.cand(c).reqs.end; ++r)
        {
            const std::int32_t g = m_index.reqGroup(r);
            if (g >= 0)
                asked.emplace_back(static_cast<std::uint32_t>(g), r);
        }
        names.push_back(m_index.cand(c).group);
        m_triedFlag[c] = false;
    }
    m_tried.clear();
    std::sort(asked.begin(), asked.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& askers = namesAskingInEveryVersion(names);
    // What refuses a version does not depend on the hints: counted once, in the first pass.
    m_refusals.assign(m_index.size(), Refusals{-1, 0});
    bool changed = false;
    bool moved = true;
    for (int pass = 0; pass < 4 && moved; ++pass)
    {
        moved = false;
        for (std::size_t i = 0, j = 0; i < asked.size(); i = j)
        {
            while (j < asked.size() && asked[j].first == asked[i].first)
                ++j;
            if (j - i < 2)
                continue;
            const std::uint32_t g = asked[i].first;
            // Only a name each of whose versions asks for g can refuse a version of g.
            const auto from = std::lower_bound(askers.begin(), askers.end(), std::make_pair(g, 0u));
            const auto to = std::lower_bound(from, askers.end(), std::make_pair(g + 1, 0u));
            const auto cost = [&](std::uint32_t v)
            {
                Refusals& fixed = m_refusals[v];
                if (fixed.refusing < 0)
                {
                    fixed.refusing =
                        std::count_if(from, to, [&](const auto& a) { return refusedBy(a.second, v); });
                    fixed.rejected = std::count_if(
                        asked.begin() + static_cast<std::ptrdiff_t>(i),
                        asked.begin() + static_cast<std::ptrdiff_t>(j),
                        [&](const auto& a) { return !m_index.matchesAny(m_index.reqMatches(a.second), v); });
                }
                return std::make_tuple(fixed.refusing, misfits(v, -1), fixed.rejected);
            };
            std::int32_t best = m_hints[g];
            auto least = best >= 0 ? cost(static_cast<std::uint32_t>(best))
                                   : std::make_tuple(PTRDIFF_MAX, UINT32_MAX, PTRDIFF_MAX);
            const SolverIndex::Span versions = m_index.group(g);
            for (std::uint32_t v = versions.end; v-- > versions.begin;)
            {
                const auto c = cost(v);
                if (c < least)
                {
                    least = c;
                    best = static_cast<std::int32_t>(v);
                }
            }
            moved = moved || best != m_hints[g];
            m_hints[g] = best;
        }
        changed = changed || moved;
    }
    return changed;
}

// Of the given names, (g, n) for each name g that every version of name n has a requirement on, in order.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>&
SolverGreedyPlan::namesAskingInEveryVersion(const std::vector<std::uint32_t>& names)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs = m_askers;
    std::vector<std::uint32_t>& common = m_askCommon;
    std::vector<std::uint32_t>& own = m_askOwn;
    std::vector<std::uint32_t>& both = m_askBoth;
    pairs.clear();
    common.clear();
    for (std::uint32_t n : names)
    {
        const SolverIndex::Span versions = m_index.group(n);
        for (std::uint32_t u = versions.begin; u < versions.end; ++u)
        {
            own.clear();
            for (std::uint32_t r = m_index.cand(u).reqs.begin; r < m_index.cand(u).reqs.end; ++r)
            {
                if (m_index.reqGroup(r) >= 0)
                    own.push_back(static_cast<std::uint32_t>(m_index.reqGroup(r)));
            }
            std::sort(own.begin(), own.end());
            own.erase(std::unique(own.begin(), own.end()), own.end());
            if (u == versions.begin)
            {
                common.swap(own);
                continue;
            }
            both.clear();
            std::set_intersection(common.begin(), common.end(), own.begin(), own.end(),
                                  std::back_inserter(both));
            common.swap(both);
        }
        for (std::uint32_t g : common)
            pairs.emplace_back(g, n);
        common.clear();
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// y is the version its name's hint asks for, and its requirements accept the versions the hints ask for.
bool SolverGreedyPlan::fitsHints(std::uint32_t y) const
{
    const std::int32_t own = m_hints[m_index.cand(y).group];
    return (own < 0 || static_cast<std::uint32_t>(own) == y) && misfits(y, -1) == 0;
}

} // namespace TrmSetup
