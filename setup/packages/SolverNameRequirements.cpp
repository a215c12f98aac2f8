/*
 * Lists, for one name, the requirements that ask for it and the candidate owning each. A list is
 * built on first request and kept in one shared vector until clear, which is needed whenever the
 * index is refilled.
 */
#include "setup/packages/SolverNameRequirements.h"

#include <algorithm>

namespace TrmSetup
{

void SolverNameRequirements::clear()
{
    m_at.clear();
    m_end.clear();
    m_reqs.clear();
}

// The span points into m_reqs, so a later call that builds another list may invalidate it.
std::span<const SolverNameRequirements::Requirement> SolverNameRequirements::of(std::uint32_t g)
{
    if (m_at.empty())
    {
        m_at.assign(m_index.groupCount(), -1);
        m_end.assign(m_index.groupCount(), 0);
    }
    if (m_at[g] < 0)
    {
        m_owners.clear();
        const SolverIndex::Span versions = m_index.group(g);
        for (std::uint32_t i = versions.begin; i < versions.end; ++i)
        {
            const SolverIndex::Span by = m_index.cand(i).requiredBy;
            for (std::uint32_t k = by.begin; k < by.end; ++k)
                m_owners.push_back(m_index.requiredByAt(k));
        }
        // An owner appears once per version it matches; duplicates would repeat its requirements.
        std::sort(m_owners.begin(), m_owners.end());
        m_owners.erase(std::unique(m_owners.begin(), m_owners.end()), m_owners.end());
        m_at[g] = static_cast<std::int32_t>(m_reqs.size());
        for (std::uint32_t d : m_owners)
        {
            const SolverIndex::Span reqs = m_index.cand(d).reqs;
            for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
            {
                // Owners also require other names, which are skipped here.
                if (m_index.reqGroup(r) == static_cast<std::int32_t>(g))
                    m_reqs.push_back(Requirement{d, r});
            }
        }
        m_end[g] = static_cast<std::uint32_t>(m_reqs.size());
    }
    const auto begin = static_cast<std::size_t>(m_at[g]);
    return {m_reqs.data() + begin, m_end[g] - begin};
}

} // namespace TrmSetup
