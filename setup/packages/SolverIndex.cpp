#include "setup/packages/SolverIndex.h"

#include <algorithm>
#include <cmath>

#include "framework/core/KeyOrder.h"

namespace TrmSetup
{

namespace
{

// A weight 2^-e as its exponent e (weights are powers of 1/2 at most 1; others are rounded).
std::int32_t weightExponent(double weight)
{
    if (!(weight > 0.0))
        return 1 << 20;
    if (weight >= 1.0)
        return 0;
    const double e = -std::log2(weight);
    return e > double(1 << 20) ? (1 << 20) : static_cast<std::int32_t>(std::lround(e));
}

} // namespace

void SolverIndex::build(const SolverDomain& domain, ISolverSource_t& source)
{
    m_matchFlat.clear();
    m_repls.clear();
    indexPositions(domain.members());
    indexRequirements(source);
    indexConflicts(domain.conflicts());
}

// Positions in set order and the runs of one name.
void SolverIndex::indexPositions(const PackageIDRefSet_t& members)
{
    m_cands.clear();
    m_groups.clear();
    m_cands.reserve(members.getCount());
    for (auto it = members.getFwIter(); it.hasItems();)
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
            m_groups.push_back(Span{static_cast<std::uint32_t>(m_cands.size()), 0});
        }
        c.group = static_cast<std::uint32_t>(m_groups.size() - 1);
        m_cands.push_back(c);
    }
    if (!m_groups.empty())
        m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
}

// Every requirement with the members it matches, and the required-by lists: members in set order, their
// requirements in list order, matches by position.
void SolverIndex::indexRequirements(ISolverSource_t& source)
{
    m_reqs.clear();
    const std::size_t n = m_cands.size();
    for (std::size_t m = 0; m < n; ++m)
    {
        const ISolverSource_t::RefList& required = m_answers.requiredOf(*m_cands[m].id, source);
        m_cands[m].reqs.begin = static_cast<std::uint32_t>(m_reqs.size());
        for (std::size_t r = 0; r < required.getCount(); ++r)
        {
            m_reqs.push_back(matchInto(required[r]));
        }
        m_cands[m].reqs.end = static_cast<std::uint32_t>(m_reqs.size());
    }
    indexRequiredBy();
}

// Who requires whom: members in set order, their requirements in list order, matches by position.
void SolverIndex::indexRequiredBy()
{
    const std::size_t n = m_cands.size();
    std::vector<std::uint32_t> byCount(n, 0);
    for (std::uint32_t k : m_matchFlat)
        ++byCount[k];
    std::uint32_t offset = 0;
    for (std::size_t x = 0; x < n; ++x)
    {
        m_cands[x].requiredBy = Span{offset, offset};
        offset += byCount[x];
    }
    m_requiredByFlat.resize(offset);
    for (std::size_t m = 0; m < n; ++m)
    {
        for (std::uint32_t r = m_cands[m].reqs.begin; r < m_cands[m].reqs.end; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
                m_requiredByFlat[m_cands[m_matchFlat[k]].requiredBy.end++] = static_cast<std::uint32_t>(m);
        }
    }
}

// Conflict partners inside the wide domain, in the relation's order.
void SolverIndex::indexConflicts(const SolverDomain::ConflictSet& conflicts)
{
    std::vector<std::vector<std::uint32_t>> partners;
    std::vector<std::uint32_t> owners;
    for (const SolverDomain::ConflictPair& pair : conflicts)
    {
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
        c.conflicts.begin = static_cast<std::uint32_t>(m_conflictFlat.size());
        m_conflictFlat.insert(m_conflictFlat.end(), partners[i].begin(), partners[i].end());
        c.conflicts.end = static_cast<std::uint32_t>(m_conflictFlat.size());
    }
}

bool SolverIndex::buildWide(const SolverDomain& domain, ISolverSource_t& source)
{
    build(domain, source);
    m_byAddress.clear();
    for (std::uint32_t c = 0; c < m_cands.size(); ++c)
        m_byAddress.emplace(m_cands[c].id, c);
    m_reportSpans.clear();
    m_reportFlat.clear();
    bool inside = true;
    for (const Cand& c : m_cands)
    {
        const ISolverSource_t::RefList& required = m_answers.requiredOf(*c.id, source);
        for (std::size_t r = 0; r < required.getCount(); ++r)
        {
            Span span{static_cast<std::uint32_t>(m_reportFlat.size()), 0};
            for (const PackageIDRef_t& reported : m_answers.relationCandidates(required[r], source))
            {
                const std::int32_t p = find(reported.id);
                inside = inside && p >= 0;
                if (p >= 0)
                    m_reportFlat.push_back(Report{static_cast<std::uint32_t>(p), reported.weight});
            }
            span.end = static_cast<std::uint32_t>(m_reportFlat.size());
            m_reportSpans.push_back(span);
        }
    }
    return inside;
}

std::int32_t SolverIndex::find(const PackageID_t* id)
{
    const auto found = m_byAddress.find(id);
    if (found != m_byAddress.end() && PackageID_t::compare(*m_cands[found->second].id, *id) == 0)
        return static_cast<std::int32_t>(found->second);
    const std::int32_t p = positionOf(*id);
    if (p >= 0)
        m_byAddress[id] = static_cast<std::uint32_t>(p);
    return p;
}

// The domain build's closure again, on positions: the start with its weights, the candidates, then every
// candidate reported for a requirement of a member; each member keeps the smallest weight seen and the
// identity that brought it (the start's unless a smaller weight was reported).
bool SolverIndex::closureOf(const PackageIDRefSet_t& start, const std::vector<PackageIDRef_t>& candidates,
                            std::vector<Kept>& kept)
{
    const std::size_t n = m_cands.size();
    m_reached.assign(n, 0);
    kept.clear();
    std::vector<std::uint32_t> order;
    const auto reach = [&](std::uint32_t p, const PackageIDRef_t& as)
    {
        if (!m_reached[p])
        {
            m_reached[p] = 1;
            order.push_back(p);
            m_keptAs[p] = as;
        }
        else if (as.weight < m_keptAs[p].weight)
        {
            m_keptAs[p] = PackageIDRef_t(m_cands[p].id, as.weight);
        }
    };
    m_keptAs.resize(n);
    for (auto it = start.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        const std::int32_t p = find(member.id);
        if (p < 0)
            return false;
        reach(static_cast<std::uint32_t>(p), member);
    }
    for (const PackageIDRef_t& candidate : candidates)
    {
        const std::int32_t p = find(candidate.id);
        if (p < 0)
            return false;
        reach(static_cast<std::uint32_t>(p), PackageIDRef_t(m_cands[p].id, candidate.weight));
    }
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const Cand& c = m_cands[order[i]];
        for (std::uint32_t r = c.reqs.begin; r < c.reqs.end; ++r)
        {
            for (std::uint32_t k = m_reportSpans[r].begin; k < m_reportSpans[r].end; ++k)
            {
                const Report& report = m_reportFlat[k];
                reach(report.position, PackageIDRef_t(m_cands[report.position].id, report.weight));
            }
        }
    }
    std::sort(order.begin(), order.end());
    kept.reserve(order.size());
    for (std::uint32_t p : order)
        kept.push_back(Kept{p, m_keptAs[p]});
    return true;
}

void SolverIndex::project(const SolverIndex& wide, const std::vector<Kept>& kept)
{
    std::vector<std::int32_t> at(wide.size(), -1);
    for (std::size_t i = 0; i < kept.size(); ++i)
        at[kept[i].position] = static_cast<std::int32_t>(i);
    m_cands.clear();
    m_groups.clear();
    m_reqs.clear();
    m_matchFlat.clear();
    m_repls.clear();
    m_conflictFlat.clear();
    m_cands.reserve(kept.size());
    for (const Kept& k : kept)
    {
        const Cand& from = wide.m_cands[k.position];
        Cand c;
        c.id = k.as.id;
        c.weight = k.as.weight;
        c.exponent = weightExponent(k.as.weight);
        if (m_groups.empty() || wide.m_cands[kept[m_groups.back().begin].position].group != from.group)
        {
            if (!m_groups.empty())
                m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
            m_groups.push_back(Span{static_cast<std::uint32_t>(m_cands.size()), 0});
        }
        c.group = static_cast<std::uint32_t>(m_groups.size() - 1);
        c.reqs.begin = static_cast<std::uint32_t>(m_reqs.size());
        for (std::uint32_t r = from.reqs.begin; r < from.reqs.end; ++r)
        {
            Span matches{static_cast<std::uint32_t>(m_matchFlat.size()), 0};
            for (std::uint32_t m = wide.m_reqs[r].begin; m < wide.m_reqs[r].end; ++m)
            {
                if (at[wide.m_matchFlat[m]] >= 0)
                    m_matchFlat.push_back(static_cast<std::uint32_t>(at[wide.m_matchFlat[m]]));
            }
            matches.end = static_cast<std::uint32_t>(m_matchFlat.size());
            m_reqs.push_back(matches);
        }
        c.reqs.end = static_cast<std::uint32_t>(m_reqs.size());
        c.conflicts.begin = static_cast<std::uint32_t>(m_conflictFlat.size());
        for (std::uint32_t m = from.conflicts.begin; m < from.conflicts.end; ++m)
        {
            if (at[wide.m_conflictFlat[m]] >= 0)
                m_conflictFlat.push_back(static_cast<std::uint32_t>(at[wide.m_conflictFlat[m]]));
        }
        c.conflicts.end = static_cast<std::uint32_t>(m_conflictFlat.size());
        m_cands.push_back(c);
    }
    if (!m_groups.empty())
        m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
    indexRequiredBy();
}

void SolverIndex::setGoal(const PackageReference_t* target, const NameSet_t& requiredNames)
{
    m_target = target ? matchInto(*target) : Span{};
    m_requiredGroups.clear();
    for (auto it = requiredNames.getFwIter(); it.hasItems();)
        m_requiredGroups.push_back(groupOf(it.getNext()));
}

std::int32_t SolverIndex::positionOf(const PackageID_t& id) const
{
    // Set order: a before b when PackageID_t::compare(a, b) is +1.
    auto it = std::lower_bound(m_cands.begin(), m_cands.end(), &id,
                               [](const Cand& c, const PackageID_t* key)
                               { return PackageID_t::compare(*c.id, *key) > 0; });
    if (it == m_cands.end() || PackageID_t::compare(*it->id, id) != 0)
        return -1;
    return static_cast<std::int32_t>(it - m_cands.begin());
}

std::int32_t SolverIndex::groupOf(const Corvane::String& name) const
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

SolverIndex::Span SolverIndex::matchInto(const PackageReference_t& ref)
{
    Span matches{static_cast<std::uint32_t>(m_matchFlat.size()), 0};
    const std::int32_t g = groupOf(ref.name);
    if (g >= 0)
    {
        for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end; ++i)
        {
            if (ref.match(*m_cands[i].id))
                m_matchFlat.push_back(i);
        }
    }
    matches.end = static_cast<std::uint32_t>(m_matchFlat.size());
    return matches;
}

void SolverIndex::loadReplaces(std::uint32_t c, ISolverSource_t& source)
{
    if (m_cands[c].replBegin >= 0)
        return;
    const ISolverSource_t::RefList& replaces = source.getReplaces(*m_cands[c].id);
    const auto begin = static_cast<std::int32_t>(m_repls.size());
    for (std::size_t r = 0; r < replaces.getCount(); ++r)
        m_repls.push_back(matchInto(replaces[r]));
    m_cands[c].replBegin = begin;
    m_cands[c].replEnd = static_cast<std::int32_t>(m_repls.size());
}

bool SolverIndex::matchesAny(Span m, std::uint32_t c) const
{
    const std::uint32_t* b = m_matchFlat.data() + m.begin;
    const std::uint32_t* e = m_matchFlat.data() + m.end;
    return std::find(b, e, c) != e;
}

bool SolverIndex::replacedBy(std::uint32_t c, std::uint32_t y) const
{
    for (std::int32_t r = m_cands[c].replBegin; r < m_cands[c].replEnd; ++r)
    {
        if (matchesAny(m_repls[r], y))
            return true;
    }
    return false;
}

bool SolverIndex::needsOlderOnly(std::uint32_t d, std::uint32_t older, std::uint32_t newer) const
{
    for (std::uint32_t r = m_cands[d].reqs.begin; r < m_cands[d].reqs.end; ++r)
    {
        if (matchesAny(m_reqs[r], older) && !matchesAny(m_reqs[r], newer))
            return true;
    }
    return false;
}

std::vector<PackageIDRef_t> SolverIndex::requiredBy(const PackageID_t& id) const
{
    std::vector<PackageIDRef_t> result;
    const std::int32_t x = positionOf(id);
    if (x < 0)
        return result;
    for (std::uint32_t k = m_cands[x].requiredBy.begin; k < m_cands[x].requiredBy.end; ++k)
    {
        const Cand& d = m_cands[m_requiredByFlat[k]];
        result.emplace_back(d.id, d.weight);
    }
    return result;
}

} // namespace TrmSetup
