#include "setup/packages/Solver_t.h"

#include "framework/core/KeyOrder.h"
#include "setup/packages/SolverDetail.h"
#include <algorithm>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

int Solver_t::ConflictOrder::compare(const ConflictPair& a, const ConflictPair& b)
{
    const int first = PackageIDRefOrder::compare(a.first, b.first);
    return first != 0 ? first : PackageIDRefOrder::compare(a.second, b.second);
}

void Solver_t::buildRequiredBy(ISolverSource_t& source)
{
    // Positions in set order, the runs of one name, and every requirement with the members it matches.
    m_cands.clear();
    m_groups.clear();
    m_reqs.clear();
    m_matchFlat.clear();
    m_repls.clear();
    m_cands.reserve(m_wideDomain.getCount());
    for (auto it = m_wideDomain.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        Cand c;
        c.id = member.id;
        c.weight = member.weight;
        c.exponent = weightExponent(member.weight);
        if (m_groups.empty() || !(m_cands[m_groups.back().begin].id->name == c.id->name.getConstStr()))
        {
            if (!m_groups.empty())
                m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
            m_groups.push_back(Group{static_cast<std::uint32_t>(m_cands.size()), 0});
        }
        c.group = static_cast<std::uint32_t>(m_groups.size() - 1);
        m_cands.push_back(c);
    }
    if (!m_groups.empty())
        m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());

    const std::size_t n = m_cands.size();
    std::vector<std::uint32_t> byCount(n, 0);
    for (std::size_t m = 0; m < n; ++m)
    {
        const ISolverSource_t::RefList& required = requiredOf(*m_cands[m].id, source);
        m_cands[m].reqBegin = static_cast<std::uint32_t>(m_reqs.size());
        for (std::size_t r = 0; r < required.getCount(); ++r)
        {
            RefMatches matches;
            matches.begin = static_cast<std::uint32_t>(m_matchFlat.size());
            matchInto(required[r], m_matchFlat);
            matches.end = static_cast<std::uint32_t>(m_matchFlat.size());
            m_reqs.push_back(matches);
            for (std::uint32_t k = matches.begin; k < matches.end; ++k)
                ++byCount[m_matchFlat[k]];
        }
        m_cands[m].reqEnd = static_cast<std::uint32_t>(m_reqs.size());
    }

    // Required-by lists: members in set order, their requirements in list order, matches by position.
    m_requiredByFlat.assign(0, 0);
    std::uint32_t offset = 0;
    for (std::size_t x = 0; x < n; ++x)
    {
        m_cands[x].byBegin = offset;
        m_cands[x].byEnd = offset;
        offset += byCount[x];
    }
    m_requiredByFlat.resize(offset);
    for (std::size_t m = 0; m < n; ++m)
    {
        for (std::uint32_t r = m_cands[m].reqBegin; r < m_cands[m].reqEnd; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
            {
                Cand& x = m_cands[m_matchFlat[k]];
                m_requiredByFlat[x.byEnd++] = static_cast<std::uint32_t>(m);
            }
        }
    }

    // Conflict partners inside the wide domain, in the relation's order.
    std::vector<std::vector<std::uint32_t>> partners;
    std::vector<std::uint32_t> owners;
    for (auto it = m_conflicts.getFwIter(); it.hasItems();)
    {
        const ConflictPair& pair = it.getNext();
        const std::int32_t a = positionOf(*pair.first.id);
        const std::int32_t b = a < 0 ? -1 : positionOf(*pair.second.id);
        if (a < 0 || b < 0)
            continue;
        if (owners.empty() || owners.back() != static_cast<std::uint32_t>(a))
        {
            owners.push_back(static_cast<std::uint32_t>(a));
            partners.emplace_back();
        }
        partners.back().push_back(static_cast<std::uint32_t>(b));
    }
    m_conflictFlat.clear();
    for (std::size_t i = 0; i < owners.size(); ++i)
    {
        Cand& c = m_cands[owners[i]];
        c.conflictBegin = static_cast<std::uint32_t>(m_conflictFlat.size());
        m_conflictFlat.insert(m_conflictFlat.end(), partners[i].begin(), partners[i].end());
        c.conflictEnd = static_cast<std::uint32_t>(m_conflictFlat.size());
    }
}

std::int32_t Solver_t::positionOf(const PackageID_t& id) const
{
    // Set order: a before b when PackageID_t::compare(a, b) is +1.
    auto it = std::lower_bound(m_cands.begin(), m_cands.end(), &id,
                               [](const Cand& c, const PackageID_t* key)
                               { return PackageID_t::compare(*c.id, *key) > 0; });
    if (it == m_cands.end() || PackageID_t::compare(*it->id, id) != 0)
        return -1;
    return static_cast<std::int32_t>(it - m_cands.begin());
}

std::int32_t Solver_t::groupOf(const String& name) const
{
    // Names descending.
    std::size_t lo = 0;
    std::size_t hi = m_groups.size();
    const Corvane::ConstStringT<wchar_t> key = name.getConstStr();
    while (lo < hi)
    {
        const std::size_t mid = (lo + hi) / 2;
        const int c = Corvane::StringOrder::compare(m_cands[m_groups[mid].begin].id->name.getConstStr(), key);
        if (c == 0)
            return static_cast<std::int32_t>(mid);
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

void Solver_t::matchInto(const PackageReference_t& ref, std::vector<std::uint32_t>& out) const
{
    const std::int32_t g = groupOf(ref.name);
    if (g < 0)
        return;
    for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end; ++i)
    {
        if (ref.match(*m_cands[i].id))
            out.push_back(i);
    }
}

void Solver_t::loadReplaces(std::uint32_t c, ISolverSource_t& source)
{
    Cand& cand = m_cands[c];
    if (cand.replBegin >= 0)
        return;
    const ISolverSource_t::RefList& replaces = source.getReplaces(*cand.id);
    const auto begin = static_cast<std::int32_t>(m_repls.size());
    for (std::size_t r = 0; r < replaces.getCount(); ++r)
    {
        RefMatches matches;
        matches.begin = static_cast<std::uint32_t>(m_matchFlat.size());
        matchInto(replaces[r], m_matchFlat);
        matches.end = static_cast<std::uint32_t>(m_matchFlat.size());
        m_repls.push_back(matches);
    }
    m_cands[c].replBegin = begin;
    m_cands[c].replEnd = static_cast<std::int32_t>(m_repls.size());
}

bool Solver_t::replacedBy(std::uint32_t c, std::uint32_t y) const
{
    for (std::int32_t r = m_cands[c].replBegin; r < m_cands[c].replEnd; ++r)
    {
        const std::uint32_t* b = m_matchFlat.data() + m_repls[r].begin;
        const std::uint32_t* e = m_matchFlat.data() + m_repls[r].end;
        if (std::find(b, e, y) != e)
            return true;
    }
    return false;
}

bool Solver_t::needsOlderOnly(std::uint32_t d, std::uint32_t older, std::uint32_t newer) const
{
    for (std::uint32_t r = m_cands[d].reqBegin; r < m_cands[d].reqEnd; ++r)
    {
        const std::uint32_t* b = m_matchFlat.data() + m_reqs[r].begin;
        const std::uint32_t* e = m_matchFlat.data() + m_reqs[r].end;
        if (std::find(b, e, older) != e && std::find(b, e, newer) == e)
            return true;
    }
    return false;
}

} // namespace TrmSetup
