#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include <algorithm>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

// True when no state the search can reach holds a target match and every required name. Such a state
// keeps what the search keeps: a package it installs had its requirements met and no conflict with what
// was present, and its name no other version; a package goes only when nothing present requires it, or
// for a newer version that every present dependent accepts. So a present package has its requirements
// met unless it is a starting one that lacked them from the start, no two present packages conflict
// unless both are starting ones, and a name holds one version unless the starting state held several.
// The goal's names and versions are narrowed from there until a name that must be present has no version
// left. A version goes when one of its requirements has no possible version left that it does not
// conflict with; a name must be present when it is the target's, a required one, or required by every
// possible version of a name that must be; it then keeps only the versions those requirements accept,
// and everything conflicting with its only version goes.
bool Solver_t::targetImpossible() const
{
    if (m_targetMatchBegin == m_targetMatchEnd)
        return false;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
    {
        if (m_inStart[m_matchFlat[k]])
            return false;
    }
    const std::size_t n = m_cands.size();
    const std::size_t groups = m_groups.size();
    // Starting packages whose requirements the starting state does not meet, names it holds twice.
    std::vector<std::uint8_t> broken(n, 0);
    std::vector<std::uint8_t> startVersions(groups, 0);
    for (std::uint32_t c = 0; c < n; ++c)
    {
        if (!m_inStart[c])
            continue;
        if (startVersions[m_cands[c].group] < 2)
            ++startVersions[m_cands[c].group];
        for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd && !broken[c]; ++r)
        {
            bool met = false;
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end && !met; ++k)
            {
                met = m_inStart[m_matchFlat[k]] != 0;
            }
            broken[c] = met ? 0 : 1;
        }
    }
    std::vector<std::uint8_t> possible(n, 1);
    std::vector<std::uint8_t> must(groups, 0);
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
            return true;
        must[g] = 1;
    }
    const std::uint32_t targetGroup = m_cands[m_matchFlat[m_targetMatchBegin]].group;
    must[targetGroup] = 1;
    for (std::uint32_t i = m_groups[targetGroup].begin; i < m_groups[targetGroup].end; ++i)
        possible[i] = 0;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
        possible[m_matchFlat[k]] = 1;

    auto conflicts = [this](std::uint32_t c, std::uint32_t m)
    {
        if (m_inStart[c] && m_inStart[m])
            return false;
        const std::uint32_t* b = m_conflictFlat.data() + m_cands[c].conflictBegin;
        const std::uint32_t* e = m_conflictFlat.data() + m_cands[c].conflictEnd;
        return std::find(b, e, m) != e;
    };
    // Per name of a must-be-present name's requirements: how many possible versions require it, and the
    // versions any of them accepts.
    std::vector<std::uint32_t> needCount(groups, 0);
    std::vector<std::uint32_t> needStamp(groups, 0);
    std::vector<std::uint32_t> acceptStamp(n, 0);
    std::vector<std::uint32_t> needGroups;
    std::uint32_t stamp = 0;
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (std::uint32_t c = 0; c < n; ++c)
        {
            if (!possible[c] || broken[c])
                continue;
            for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd; ++r)
            {
                bool any = false;
                for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end && !any; ++k)
                {
                    const std::uint32_t m = m_matchFlat[k];
                    any = possible[m] && !conflicts(c, m);
                }
                if (!any)
                {
                    possible[c] = 0;
                    changed = true;
                    break;
                }
            }
        }
        for (std::uint32_t g = 0; g < groups; ++g)
        {
            if (!must[g])
                continue;
            ++stamp;
            std::uint32_t versions = 0;
            std::uint32_t only = 0;
            needGroups.clear();
            bool free = false; // a version that may stay without its requirements
            for (std::uint32_t v = m_groups[g].begin; v < m_groups[g].end; ++v)
            {
                if (!possible[v])
                    continue;
                ++versions;
                only = v;
                free = free || broken[v];
                // Each name v requires counts once for v; a version accepted by any requirement of v on it.
                for (std::uint32_t r = m_cands[v].reqBegin; r < m_cands[v].reqEnd; ++r)
                {
                    if (m_reqs[r].begin == m_reqs[r].end)
                        continue;
                    const std::uint32_t h = m_cands[m_matchFlat[m_reqs[r].begin]].group;
                    if (needStamp[h] != stamp)
                    {
                        needStamp[h] = stamp;
                        needCount[h] = 0;
                        needGroups.push_back(h);
                    }
                    bool counted = false;
                    for (std::uint32_t q = m_cands[v].reqBegin; q < r && !counted; ++q)
                    {
                        counted = m_reqs[q].begin != m_reqs[q].end &&
                                  m_cands[m_matchFlat[m_reqs[q].begin]].group == h;
                    }
                    if (!counted)
                        ++needCount[h];
                }
            }
            if (versions == 0)
                return true;
            for (std::uint32_t h : needGroups)
            {
                if (free || needCount[h] != versions)
                    continue;
                // Every possible version of g requires h: h must be present, in a version one of them
                // accepts. (With several requirements of one version on h the union is wider than needed:
                // still sound.)
                for (std::uint32_t v = m_groups[g].begin; v < m_groups[g].end; ++v)
                {
                    if (!possible[v])
                        continue;
                    for (std::uint32_t r = m_cands[v].reqBegin; r < m_cands[v].reqEnd; ++r)
                    {
                        for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
                        {
                            acceptStamp[m_matchFlat[k]] = stamp;
                        }
                    }
                }
                if (!must[h])
                {
                    must[h] = 1;
                    changed = true;
                }
                for (std::uint32_t i = m_groups[h].begin; i < m_groups[h].end; ++i)
                {
                    if (m_inStart[i] && startVersions[h] > 1)
                        continue; // may stay beside an accepted one
                    if (possible[i] && acceptStamp[i] != stamp)
                    {
                        possible[i] = 0;
                        changed = true;
                    }
                }
            }
            if (versions == 1)
            {
                for (std::uint32_t k = m_cands[only].conflictBegin; k < m_cands[only].conflictEnd; ++k)
                {
                    const std::uint32_t y = m_conflictFlat[k];
                    if (possible[y] && !(m_inStart[y] && m_inStart[only]))
                    {
                        possible[y] = 0;
                        changed = true;
                    }
                }
            }
        }
    }
    return false;
}

} // namespace TrmSetup
