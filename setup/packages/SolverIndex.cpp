/*
 * Turns a package domain into flat integer tables, where requirements, conflicts and replacements
 * are runs of candidate positions. The tables come either from build, which asks the source, or
 * from project, which renumbers the kept part of an indexed wide domain. Candidates and name
 * groups must be in place before references are matched, because matching searches them. setGoal
 * comes after either one; it and loadReplaces append further runs to the match table that the
 * requirements use. Spans hold offsets, not pointers, so they survive that table's growth.
 */
#include "setup/packages/SolverIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/KeyOrder.h"

namespace TrmSetup
{

namespace
{

// A weight 2^-e as its exponent e (weights are powers of 1/2 at most 1; others are rounded).
std::int32_t weightExponent(double weight)
{
    // Written as a negation so that NaN lands here too, with zero and negative weights. The result
    // lies far beyond 1074, the exponent of the smallest positive double.
    if (!(weight > 0.0))
        return 1 << 20;
    if (weight >= 1.0)
        return 0;
    // An exact power of two (the usual weight) is its exponent field; others are rounded.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &weight, sizeof bits);
    const auto field = static_cast<std::int32_t>(bits >> 52);
    // 0.25 has field 1021 and no fraction bits, so it gives 1023 - 1021 = 2. Field 0 means a
    // subnormal, whose exponent the field does not hold, so it takes the logarithm below.
    if ((bits & 0xFFFFFFFFFFFFFull) == 0 && field > 0)
        return 1023 - field;
    // 0.3 gives about 1.74 and rounds to 2.
    const double e = -std::log2(weight);
    return e > double(1 << 20) ? (1 << 20) : static_cast<std::int32_t>(std::lround(e));
}

} // namespace

void SolverIndex::build(const SolverDomain& domain, ISolverSource_t& source)
{
    // Reset before any matching, because matchInto and loadReplaces append to these tables and do
    // not clear them.
    m_matchFlat.clear();
    m_repls.clear();
    m_replacing.clear();
    // Must come first: the next two steps look names and ids up in the tables filled here.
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
        // Needs equal names to be adjacent in the set. Names B, B, A give the groups 0 to 2 and 2
        // to 3; an end stays 0 until the next name, or the end of the loop, closes it.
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
    m_reqGroups.clear();
    const std::size_t n = m_cands.size();
    for (std::size_t m = 0; m < n; ++m)
    {
        const ISolverSource_t::RefList& required = m_answers.requiredOf(*m_cands[m].id, source);
        m_cands[m].reqs.begin = static_cast<std::uint32_t>(m_reqs.size());
        for (std::size_t r = 0; r < required.getCount(); ++r)
        {
            // Pushed in step with m_reqGroups, so one index r serves both. A requirement without
            // matches keeps its place as an empty span.
            m_reqs.push_back(matchInto(required[r]));
            m_reqGroups.push_back(groupOf(required[r].name));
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
    // Counts the whole match table, so this has to run while it holds requirement matches alone,
    // before setGoal or loadReplaces add theirs.
    for (std::uint32_t k : m_matchFlat)
        ++byCount[k];
    std::uint32_t offset = 0;
    for (std::size_t x = 0; x < n; ++x)
    {
        // Each run starts empty at its reserved offset, and its end then serves as the write
        // cursor. Counts 2, 0, 1 give the starts 0, 2, 2 and a table of 3.
        m_cands[x].requiredBy = Span{offset, offset};
        offset += byCount[x];
    }
    m_requiredByFlat.resize(offset);
    for (std::size_t m = 0; m < n; ++m)
    {
        for (std::uint32_t r = m_cands[m].reqs.begin; r < m_cands[m].reqs.end; ++r)
        {
            // A member with two requirements that match the same candidate is entered twice, side
            // by side.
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
        // Needs pairs with the same first member to be adjacent: a second run for one owner would
        // overwrite the span of its first.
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

// The index a build over the kept members gives: positions in set order, a name's versions adjacent,
// matches and partners in position order.
void SolverIndex::project(const SolverWideIndex& wide, const std::vector<SolverWideIndex::Kept>& kept)
{
    // Wide position to new position, -1 for members left out. Keeping wide positions 2 and 5 gives
    // m_at[2] = 0 and m_at[5] = 1.
    m_at.assign(wide.size(), -1);
    for (std::size_t i = 0; i < kept.size(); ++i)
        m_at[kept[i].position] = static_cast<std::int32_t>(i);
    m_cands.clear();
    m_groups.clear();
    m_reqs.clear();
    m_reqGroups.clear();
    m_matchFlat.clear();
    m_repls.clear();
    m_replacing.clear();
    m_conflictFlat.clear();
    m_cands.reserve(kept.size());
    m_groupOfName.assign(wide.nameCount(), -1);
    // Appends the surviving positions of a wide list, renumbered, and sorts just that new tail;
    // earlier runs in the same table stay as they are.
    const auto takeKept = [this](const SolverPositions& from, std::vector<std::uint32_t>& into)
    {
        const std::size_t begin = into.size();
        for (std::uint32_t x : from)
        {
            if (m_at[x] >= 0)
                into.push_back(static_cast<std::uint32_t>(m_at[x]));
        }
        // Most lists hold one or two.
        if (into.size() - begin == 2 && into[begin + 1] < into[begin])
            std::swap(into[begin], into[begin + 1]);
        else if (into.size() - begin > 2)
            std::sort(into.begin() + static_cast<std::ptrdiff_t>(begin), into.end());
        return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(into.size())};
    };
    std::uint32_t lastName = 0;
    for (const SolverWideIndex::Kept& k : kept)
    {
        Cand c;
        c.id = k.as.id;
        c.weight = k.as.weight;
        c.exponent = weightExponent(k.as.weight);
        // The empty test comes first because lastName's initial 0 can also be the number of a real
        // name.
        if (m_groups.empty() || wide.nameOf(k.position) != lastName)
        {
            if (!m_groups.empty())
                m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
            m_groups.push_back(Span{static_cast<std::uint32_t>(m_cands.size()), 0});
            lastName = wide.nameOf(k.position);
            m_groupOfName[lastName] = static_cast<std::int32_t>(m_groups.size() - 1);
        }
        c.group = static_cast<std::uint32_t>(m_groups.size() - 1);
        c.reqs.begin = static_cast<std::uint32_t>(m_reqs.size());
        for (std::uint32_t r = wide.reqBegin(k.position); r < wide.reqEnd(k.position); ++r)
        {
            m_reqs.push_back(takeKept(wide.matches(r), m_matchFlat));
            m_reqGroups.push_back(static_cast<std::int32_t>(wide.reqName(r))); // a name, for now
        }
        c.reqs.end = static_cast<std::uint32_t>(m_reqs.size());
        c.conflicts = takeKept(wide.partners(k.position), m_conflictFlat);
        m_cands.push_back(c);
    }
    if (!m_groups.empty())
        m_groups.back().end = static_cast<std::uint32_t>(m_cands.size());
    // Names become groups after the loop, since a requirement may ask for a name whose group is
    // opened later. A name with no kept version becomes -1.
    for (std::int32_t& g : m_reqGroups)
        g = m_groupOfName[static_cast<std::uint32_t>(g)];
    indexRequiredBy();
}

// Call after build or project. Calling again appends a new run of target matches and points
// m_target at it. An absent required name stays in the list as -1 rather than being dropped.
void SolverIndex::setGoal(const PackageReference_t* target, const NameSet_t& requiredNames)
{
    m_target = target ? matchInto(*target) : Span{};
    m_requiredGroups.clear();
    for (auto it = requiredNames.getFwIter(); it.hasItems();)
        m_requiredGroups.push_back(groupOf(it.getNext()));
}

void SolverIndex::setGoal(const PackageReference_t* target,
                          const std::vector<std::uint32_t>& requiredWideNames)
{
    m_target = target ? matchInto(*target) : Span{};
    m_requiredGroups.clear();
    // A number past the end of the name table counts as an absent name.
    for (std::uint32_t n : requiredWideNames)
        m_requiredGroups.push_back(n < m_groupOfName.size() ? m_groupOfName[n] : -1);
}

std::int32_t SolverIndex::positionOf(const PackageID_t& id) const
{
    // Set order: a before b when PackageID_t::compare(a, b) is +1.
    auto it = std::lower_bound(m_cands.begin(), m_cands.end(), &id,
                               [](const Cand& c, const PackageID_t* key)
                               { return PackageID_t::compare(*c.id, *key) > 0; });
    // The search ends at the first candidate not before id, which may be a different package, so
    // equality is checked separately.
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
        // The middle name is greater than the key, and since names descend, the key can only lie
        // further right. With groups C, B, A and key A, the first probe hits B and moves lo to 2.
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Tests just the versions of the reference's name, so the matches come out in ascending position.
// An unknown name gives an empty span.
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
    // -1 means not loaded yet. An empty answer is stored as begin equal to end, both at least 0,
    // so the source is not asked again and c enters m_replacing at most once.
    if (m_cands[c].replBegin >= 0)
        return;
    const ISolverSource_t::RefList& replaces = m_answers.replacesOf(*m_cands[c].id, source);
    const auto begin = static_cast<std::int32_t>(m_repls.size());
    for (std::size_t r = 0; r < replaces.getCount(); ++r)
        m_repls.push_back(matchInto(replaces[r]));
    m_cands[c].replBegin = begin;
    m_cands[c].replEnd = static_cast<std::int32_t>(m_repls.size());
    if (m_cands[c].replBegin < m_cands[c].replEnd)
        m_replacing.push_back(c);
}

bool SolverIndex::matchesAny(Span m, std::uint32_t c) const
{
    const std::uint32_t* b = m_matchFlat.data() + m.begin;
    const std::uint32_t* e = m_matchFlat.data() + m.end;
    return std::find(b, e, c) != e;
}

// True when c replaces y, not the other way round. Call loadReplaces for c first: until then its
// range is -1 to -1 and the answer is false.
bool SolverIndex::replacedBy(std::uint32_t c, std::uint32_t y) const
{
    for (std::int32_t r = m_cands[c].replBegin; r < m_cands[c].replEnd; ++r)
    {
        if (matchesAny(m_repls[r], y))
            return true;
    }
    return false;
}

// Judged one requirement at a time: matches {4} with older 4 and newer 5 give true, matches {4, 5}
// do not.
bool SolverIndex::needsOlderOnly(std::uint32_t d, std::uint32_t older, std::uint32_t newer) const
{
    for (std::uint32_t r = m_cands[d].reqs.begin; r < m_cands[d].reqs.end; ++r)
    {
        if (matchesAny(m_reqs[r], older) && !matchesAny(m_reqs[r], newer))
            return true;
    }
    return false;
}

// One entry per matching requirement, so a package can occur more than once. An id outside the
// domain gives an empty list.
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
