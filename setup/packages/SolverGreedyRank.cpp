// SolverGreedyPlan, candidate order: which candidate of a requirement a try takes first (the one the
// search would try first, among those that fit what the plan holds and can come in), and the ranks
// behind it.
#include <climits>
#include <cstdint>
#include <utility>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

std::int64_t SolverGreedyPlan::chooseCandidate(std::uint32_t c, SolverIndex::Span m, bool& alternatives,
                                               std::int64_t& least) const
{
    // The candidate the search would try first, the best install score, then the first in set order, among
    // those of the best rank and that can go in beside what c needs (viable), never one in progress (it
    // waits for c); least is the smallest score any of them adds by itself.
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    std::pair<int, std::int64_t> best{INT_MAX, 0};
    std::int64_t chosen = -1;
    int count = 0;
    least = INT64_MAX;
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (!viable(c, y) || passedOver(y) || m_busy[y] == Busy::installing)
            continue;
        ++count;
        least = std::min(least, m_states.installDelta(y, present));
        const std::pair<int, std::int64_t> key{rankOf(y), m_index.installDelta(y, present)};
        if (key < best)
        {
            best = key;
            chosen = y;
        }
    }
    alternatives = count > 1;
    return chosen;
}

// y can meet a requirement of c: c does not replace it (it would be gone again once c is in), and it may
// come in.
bool SolverGreedyPlan::viable(std::uint32_t c, std::uint32_t y) const
{
    return !m_index.replacedBy(c, y) && mayComeIn(y);
}

// y conflicts with no package in the middle of its install, nor is replaced by one, and each of its
// requirements has a candidate (a part planned beyond the request's may hold packages whose requirement
// nothing offers).
bool SolverGreedyPlan::mayComeIn(std::uint32_t y) const
{
    const SolverIndex::Span reqs = m_index.cand(y).reqs;
    for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
    {
        if (m_index.reqMatches(r).begin == m_index.reqMatches(r).end)
            return false;
    }
    return !conflictsWithPending(y);
}

bool SolverGreedyPlan::conflictsWithPending(std::uint32_t y) const
{
    for (std::uint32_t p : m_replacers)
    {
        if (p != y && m_busy[p] == Busy::installing && m_index.replacedBy(p, y))
            return true; // it would be gone again once p is in
    }
    const SolverIndex::Span conflicts = m_index.cand(y).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        if (m_busy[m_index.conflictAt(k)] == Busy::installing)
            return true;
    }
    return false;
}

// How far y is from fitting what the plan holds, 0 being best: whether every present or pending package's
// requirements on y's name accept it (else y breaks a pin, which fails later and leaves the conflict to
// the search), then whether it fits the hints, then whether its requirements accept the versions present
// of their names (else y pulls in an upgrade or a downgrade of its own).
int SolverGreedyPlan::rankOf(std::uint32_t y) const
{
    return (takesAwayWhatPendingNeeds(y) ? 8 : 0) + (meetsNameRequirements(y) ? 0 : 4) +
           (fitsHints(y) ? 0 : 2) + (keepsPresentVersions(y) ? 0 : 1);
}

// y conflicts with a present package that meets a requirement of a package in the middle of its install:
// taking y would take that requirement away again.
bool SolverGreedyPlan::takesAwayWhatPendingNeeds(std::uint32_t y) const
{
    const SolverIndex::Span conflicts = m_index.cand(y).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        const std::uint32_t x = m_index.conflictAt(k);
        if (!m_states.member(x))
            continue;
        const SolverIndex::Span by = m_index.cand(x).requiredBy;
        for (std::uint32_t j = by.begin; j < by.end; ++j)
        {
            if (m_busy[m_index.requiredByAt(j)] == Busy::installing)
                return true;
        }
    }
    return false;
}

bool SolverGreedyPlan::keepsPresentVersions(std::uint32_t y) const
{
    for (std::uint32_t r = m_index.cand(y).reqs.begin; r < m_index.cand(y).reqs.end; ++r)
    {
        const std::int32_t g = m_index.reqGroup(r);
        if (g >= 0 && !m_states.holdsAny(m_index.reqMatches(r)) &&
            holdsVersionOf(static_cast<std::uint32_t>(g)))
            return false;
    }
    return true;
}

bool SolverGreedyPlan::meetsNameRequirements(std::uint32_t y) const
{
    // Every pending package that requires some version of y's name must accept y, and every present one
    // whose requirement is met now (one that lacks it stays as it is whatever comes).
    for (const SolverNameRequirements::Requirement& a : requirementsOnName(m_index.cand(y).group))
    {
        const bool pending = m_busy[a.owner] == Busy::installing;
        if ((pending || m_states.member(a.owner)) && !m_index.matchesAny(m_index.reqMatches(a.req), y) &&
            (pending || m_states.holdsAny(m_index.reqMatches(a.req))))
            return false;
    }
    return true;
}

} // namespace TrmSetup
