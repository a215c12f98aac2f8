#include "setup/packages/SolverWideIndex.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>
#include <string_view>

namespace TrmSetup
{

void SolverWideIndex::clear()
{
    ++m_epoch;
    m_members.clear();
    m_reqs.clear();
    m_reqOwners.clear();
    m_cons.clear();
    m_reports.clear();
    m_reportRuns.clear();
    m_reportsOf.clear();
    m_names.clear();
    m_nameSlots.clear();
    m_byAddress.clear();
    m_byIdentity.clear();
    m_byRank.clear();
    m_lastState.clear();
    m_walked.clear();
    m_pool.clear();
}

std::size_t SolverWideIndex::textHash(const Corvane::String& text)
{
    return std::hash<std::wstring_view>()(
        std::wstring_view(text.getData() ? text.getData() : L"", text.getLength()));
}

std::size_t SolverWideIndex::identityHash(const PackageID_t& id)
{
    return textHash(id.name) * 31 + textHash(id.version);
}

std::uint32_t SolverWideIndex::nameIndex(const Corvane::String& name)
{
    const std::size_t h = textHash(name);
    const std::uint32_t found = nameHashed(h, name);
    if (found != none)
        return found;
    const auto index = static_cast<std::uint32_t>(m_names.size());
    m_names.emplace_back();
    m_names.back().text = name;
    m_nameSlots.insert(h, index);
    return index;
}

std::uint32_t SolverWideIndex::nameNamed(const Corvane::String& name) const
{
    return nameHashed(textHash(name), name);
}

std::uint32_t SolverWideIndex::nameHashed(std::size_t hash, const Corvane::String& name) const
{
    return m_nameSlots.find(hash, [&](std::uint32_t n) { return m_names[n].text == name.getConstStr(); });
}

// The same object, the same texts, or versions that compare equal.
bool SolverWideIndex::sameIdentity(const PackageID_t& a, const PackageID_t& b)
{
    return &a == &b || (a.name == b.name.getConstStr() && a.version == b.version.getConstStr()) ||
           PackageID_t::compare(a, b) == 0;
}

std::int32_t SolverWideIndex::find(const PackageID_t* id)
{
    const auto same = [&](std::uint32_t m) { return sameIdentity(*m_members[m].id, *id); };
    std::uint32_t m = m_byAddress.find(SolverHashSlots::addressKey(id), same);
    if (m != none)
        return static_cast<std::int32_t>(m);
    m = m_byIdentity.find(identityHash(*id), same);
    if (m == none)
        return -1;
    m_byAddress.insert(SolverHashSlots::addressKey(id), m);
    return static_cast<std::int32_t>(m);
}

std::uint32_t SolverWideIndex::joinStateMember(const PackageIDRef_t& member, ISolverSource_t& source)
{
    const std::uint32_t m = joinAlong(member, source, m_lastState, m_lastAt);
    m_members[m].walkedAt = static_cast<std::uint32_t>(m_walked.size());
    m_walked.push_back(Walked{member.id, m});
    return m;
}

// The member of walk at the place reached, or the next (one removed since), is the same object; else the
// member is looked up, and the walk goes on after it when walk holds it further on (another object of the
// same identity, after members removed or replaced since) or stays where it was (one added since).
std::uint32_t SolverWideIndex::joinAlong(const PackageIDRef_t& member, ISolverSource_t& source,
                                         const std::vector<Walked>& walk, std::size_t& at)
{
    const std::size_t end = std::min(walk.size(), at + 2);
    for (std::size_t k = at; k < end; ++k)
    {
        // The same object, as the lookup by address would check it.
        if (walk[k].id == member.id && sameIdentity(*m_members[walk[k].position].id, *member.id))
        {
            const std::uint32_t m = walk[k].position;
            at = k + 1;
            m_members[m].weight = std::min(m_members[m].weight, member.weight);
            return m;
        }
    }
    const std::uint32_t m = join(member, source);
    const std::uint32_t k = m_members[m].walkedAt;
    if (k != none && k >= at && k < walk.size() && walk[k].position == m)
        at = k + 1;
    return m;
}

bool SolverWideIndex::matchesMember(std::uint32_t r, std::uint32_t m) const
{
    const SolverPositions& list = m_reqs[r].matches;
    return std::find(list.begin(), list.end(), m) != list.end();
}

// A conflict pair, kept both ways and once.
void SolverWideIndex::pair(std::uint32_t a, std::uint32_t b)
{
    SolverPositions& partners = m_members[a].partners;
    if (std::find(partners.begin(), partners.end(), b) != partners.end())
        return;
    partners.push_back(b, m_pool);
    if (a != b)
        m_members[b].partners.push_back(a, m_pool);
}

std::uint32_t SolverWideIndex::join(const PackageIDRef_t& candidate, ISolverSource_t& source)
{
    const std::int32_t found = find(candidate.id);
    if (found >= 0)
    {
        Member& member = m_members[static_cast<std::uint32_t>(found)];
        member.weight = std::min(member.weight, candidate.weight);
        return static_cast<std::uint32_t>(found);
    }
    const PackageID_t& id = *candidate.id;
    const ISolverSource_t::RefList& required = m_answers.requiredOf(id, source);
    const ISolverSource_t::RefList& conflicts = m_answers.conflictsOf(id, source);
    const auto m = static_cast<std::uint32_t>(m_members.size());
    Member member;
    member.id = &id;
    member.weight = candidate.weight;
    member.name = nameIndex(id.name);
    member.reqBegin = static_cast<std::uint32_t>(m_reqs.size());
    m_members.push_back(std::move(member));
    m_names[m_members[m].name].members.push_back(m, m_pool);
    rankVersion(m);
    m_byAddress.insert(SolverHashSlots::addressKey(&id), m);
    m_byIdentity.insert(identityHash(id), m);
    // The requirements there were that it meets. Relations are weighed against the members of their own
    // name only, so only versions are compared.
    for (std::uint32_t r : m_names[m_members[m].name].reqs)
    {
        if (m_reqs[r].ref->matchVersion(id))
        {
            m_reqs[r].matches.push_back(m, m_pool);
            m_members[m].matchedBy.push_back(r, m_pool);
        }
    }
    for (std::size_t i = 0; i < required.getCount(); ++i)
    {
        Req req;
        req.ref = &required[i];
        req.name = nameIndex(req.ref->name);
        const auto r = static_cast<std::uint32_t>(m_reqs.size());
        for (std::uint32_t x : m_names[req.name].members)
        {
            if (req.ref->matchVersion(*m_members[x].id))
            {
                req.matches.push_back(x, m_pool);
                m_members[x].matchedBy.push_back(r, m_pool);
            }
        }
        m_names[req.name].reqs.push_back(static_cast<std::uint32_t>(m_reqs.size()), m_pool);
        m_reqs.push_back(std::move(req));
        m_reqOwners.push_back(m);
    }
    m_members[m].reqEnd = static_cast<std::uint32_t>(m_reqs.size());
    // Conflicts both ways: its own with the members they match, and the members' with it. A conflict
    // holds with the packages it matches, which are what the source reports for it.
    for (std::size_t i = 0; i < conflicts.getCount(); ++i)
    {
        const std::uint32_t name = nameIndex(conflicts[i].name);
        for (std::uint32_t x : m_names[name].members)
        {
            if (conflicts[i].matchVersion(*m_members[x].id))
                pair(m, x);
        }
        m_names[name].cons.push_back(static_cast<std::uint32_t>(m_cons.size()), m_pool);
        m_cons.push_back(Con{&conflicts[i], m});
    }
    for (std::uint32_t c : m_names[m_members[m].name].cons)
    {
        if (m_cons[c].owner != m && m_cons[c].ref->matchVersion(id))
            pair(m_cons[c].owner, m);
    }
    return m;
}

// m in its name's version order, after the versions equal to it: it shares the rank of the one before it
// when that is equal, else it is a new version, one rank below the one before, and the older ones move
// down one.
void SolverWideIndex::rankVersion(std::uint32_t m)
{
    SolverPositions& order = m_names[m_members[m].name].byVersion;
    const auto newer = [this](std::uint32_t a, std::uint32_t b)
    { return PackageID_t::compare(*m_members[a].id, *m_members[b].id) < 0; };
    const auto at =
        static_cast<std::size_t>(std::upper_bound(order.begin(), order.end(), m, newer) - order.begin());
    order.insert(at, m, m_pool);
    if (at == 0)
    {
        m_members[m].versionRank = 0;
    }
    else
    {
        const std::uint32_t before = order[at - 1];
        if (!newer(before, m))
        {
            m_members[m].versionRank = m_members[before].versionRank;
            return;
        }
        m_members[m].versionRank = m_members[before].versionRank + 1;
    }
    for (std::size_t i = at + 1; i < order.size(); ++i)
        ++m_members[order[i]].versionRank;
}

const ISolverSource_t::RefList& SolverWideIndex::replacesOf(std::uint32_t m, ISolverSource_t& source)
{
    Member& member = m_members[m];
    if (member.replaces == nullptr)
        member.replaces = &m_answers.replacesOf(*member.id, source);
    return *member.replaces;
}

const std::vector<std::uint32_t>& SolverWideIndex::replacedNames(std::uint32_t m, ISolverSource_t& source)
{
    Member& member = m_members[m];
    // A list read once keeps its length: an empty one needs no look again.
    if (member.replacedNamesAt == nameCount() ||
        (member.replacedNamesAt != none && member.replacedNames.empty()))
        return member.replacedNames;
    const ISolverSource_t::RefList& replaces = replacesOf(m, source);
    member.replacedNames.resize(replaces.getCount(), none);
    for (std::size_t i = 0; i < replaces.getCount(); ++i)
    {
        if (member.replacedNames[i] == none)
            member.replacedNames[i] = nameNamed(replaces[i].name);
    }
    member.replacedNamesAt = nameCount();
    return member.replacedNames;
}

void SolverWideIndex::loadReports(std::uint32_t r, ISolverSource_t& source)
{
    if (m_reqs[r].reported)
        return;
    const std::vector<PackageIDRef_t>& candidates = m_answers.candidatesOf(*m_reqs[r].ref, source);
    // Requirements the source answers alike (most ask for a few common libraries) share one report.
    const std::uint64_t listKey = SolverHashSlots::addressKey(&candidates);
    const std::uint32_t shared =
        m_reportsOf.find(listKey, [&](std::uint32_t k) { return m_reportRuns[k].candidates == &candidates; });
    if (shared != SolverHashSlots::none)
    {
        m_reqs[r].reported = true;
        m_reqs[r].reportBegin = m_reportRuns[shared].begin;
        m_reqs[r].reportEnd = m_reportRuns[shared].end;
        return;
    }
    // Joining may add requirements (the entry is found again by its position) but loads no reports.
    const auto begin = static_cast<std::uint32_t>(m_reports.size());
    for (const PackageIDRef_t& candidate : candidates)
    {
        const std::uint32_t m = join(candidate, source);
        m_reports.push_back(Report{m, candidate.weight});
    }
    m_reqs[r].reported = true;
    m_reqs[r].reportBegin = begin;
    m_reqs[r].reportEnd = static_cast<std::uint32_t>(m_reports.size());
    m_reportsOf.insert(listKey, static_cast<std::uint32_t>(m_reportRuns.size()));
    m_reportRuns.push_back(ReportRun{&candidates, begin, m_reqs[r].reportEnd});
}

// A requirement some member matches has a candidate: the source reports every package a reference
// matches. The others are asked.
std::uint32_t SolverWideIndex::missing(std::uint32_t m, ISolverSource_t& source)
{
    Member& member = m_members[m];
    if (member.missingAsked)
        return member.missing;
    member.missingAsked = true;
    for (std::uint32_t r = member.reqBegin; r < member.reqEnd; ++r)
    {
        const bool offered = !m_reqs[r].matches.empty() ||
                             (m_reqs[r].reported ? m_reqs[r].reportBegin != m_reqs[r].reportEnd
                                                 : !m_answers.candidatesOf(*m_reqs[r].ref, source).empty());
        if (!offered)
        {
            m_members[m].missing = r;
            break;
        }
    }
    return m_members[m].missing;
}

// The members that joined since the last ranking, each put in its place in set order among the ranked.
void SolverWideIndex::rank()
{
    if (m_byRank.size() == m_members.size())
        return;
    const auto before = [this](std::uint32_t a, std::uint32_t b)
    {
        return PackageIDRefOrder::compare(PackageIDRef_t(m_members[a].id, 0.0),
                                          PackageIDRef_t(m_members[b].id, 0.0)) < 0;
    };
    std::vector<std::uint32_t>& joined = m_joined;
    joined.resize(m_members.size() - m_byRank.size());
    std::iota(joined.begin(), joined.end(), static_cast<std::uint32_t>(m_byRank.size()));
    std::vector<std::uint32_t>& merged = m_merged;
    // Those a state walk joined come in set order: only the rest is sorted, then merged in.
    const auto tail = std::is_sorted_until(joined.begin(), joined.end(), before);
    if (tail != joined.end())
    {
        std::sort(tail, joined.end(), before);
        merged.clear();
        std::merge(joined.begin(), tail, tail, joined.end(), std::back_inserter(merged), before);
        joined.swap(merged);
    }
    merged.clear();
    auto from = m_byRank.begin();
    for (std::uint32_t j : joined)
    {
        const auto at = std::upper_bound(from, m_byRank.end(), j, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(j);
        from = at;
    }
    merged.insert(merged.end(), from, m_byRank.end());
    m_byRank.swap(merged);
    for (std::size_t i = 0; i < m_byRank.size(); ++i)
        m_members[m_byRank[i]].rank = static_cast<std::uint32_t>(i);
}

// Ranks are unique: a part that holds a good share of the members is put in order by walking the ranks.
void SolverWideIndex::sortKept(std::vector<Kept>& kept) const
{
    if (kept.size() * 8 < m_members.size())
    {
        std::sort(kept.begin(), kept.end(),
                  [this](const Kept& a, const Kept& b)
                  { return m_members[a.position].rank < m_members[b.position].rank; });
        return;
    }
    std::vector<std::uint32_t>& slot = m_slot;
    slot.assign(m_members.size(), none);
    for (std::size_t i = 0; i < kept.size(); ++i)
        slot[kept[i].position] = static_cast<std::uint32_t>(i);
    std::vector<Kept>& ordered = m_ordered;
    ordered.clear();
    for (std::uint32_t m : m_byRank)
    {
        if (slot[m] != none)
            ordered.push_back(kept[slot[m]]);
    }
    kept.swap(ordered);
}

} // namespace TrmSetup
