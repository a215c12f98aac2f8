#include "setup/packages/SolverWideIndex.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>

namespace TrmSetup
{

void SolverWideIndex::clear()
{
    m_members.clear();
    m_reqs.clear();
    m_reports.clear();
    m_names.clear();
    m_nameIndex.clear();
    m_byAddress.clear();
    m_byIdentity.clear();
    m_byRank.clear();
    m_memberReports.clear();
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
    for (auto range = m_nameIndex.equal_range(h); range.first != range.second; ++range.first)
    {
        if (m_names[range.first->second].text == name.getConstStr())
            return range.first->second;
    }
    const auto index = static_cast<std::uint32_t>(m_names.size());
    m_names.emplace_back();
    m_names.back().text = name;
    m_nameIndex.emplace(h, index);
    return index;
}

const std::vector<std::uint32_t>& SolverWideIndex::membersNamed(const Corvane::String& name) const
{
    static const std::vector<std::uint32_t> none;
    for (auto range = m_nameIndex.equal_range(textHash(name)); range.first != range.second; ++range.first)
    {
        if (m_names[range.first->second].text == name.getConstStr())
            return m_names[range.first->second].members;
    }
    return none;
}

// The same object, the same texts, or versions that compare equal.
bool SolverWideIndex::sameIdentity(const PackageID_t& a, const PackageID_t& b)
{
    return &a == &b || (a.name == b.name.getConstStr() && a.version == b.version.getConstStr()) ||
           PackageID_t::compare(a, b) == 0;
}

std::int32_t SolverWideIndex::find(const PackageID_t* id)
{
    const auto found = m_byAddress.find(id);
    if (found != m_byAddress.end() && sameIdentity(*m_members[found->second].id, *id))
        return static_cast<std::int32_t>(found->second);
    for (auto range = m_byIdentity.equal_range(identityHash(*id)); range.first != range.second; ++range.first)
    {
        if (sameIdentity(*m_members[range.first->second].id, *id))
        {
            m_byAddress[id] = range.first->second;
            return static_cast<std::int32_t>(range.first->second);
        }
    }
    return -1;
}

bool SolverWideIndex::add(const SolverDomain& domain, const std::vector<const PackageID_t*>& joined,
                          ISolverSource_t& source)
{
    const auto first = static_cast<std::uint32_t>(m_members.size());
    const auto firstReq = static_cast<std::uint32_t>(m_reqs.size());
    for (const PackageID_t* id : joined)
    {
        const auto m = static_cast<std::uint32_t>(m_members.size());
        Member member;
        member.id = id;
        member.name = nameIndex(id->name);
        m_members.push_back(member);
        m_names[member.name].members.push_back(m);
        m_byAddress[id] = m;
        m_byIdentity.emplace(identityHash(*id), m);
    }
    // The newcomers in the requirements there were.
    for (std::uint32_t m = first; m < m_members.size(); ++m)
    {
        for (std::uint32_t r : m_names[m_members[m].name].reqs)
        {
            if (r < firstReq && m_reqs[r].ref->match(*m_members[m].id))
                m_reqs[r].matches.push_back(m);
        }
    }
    bool inside = true;
    for (std::uint32_t m = first; m < m_members.size(); ++m)
    {
        const ISolverSource_t::RefList& required = m_answers.requiredOf(*m_members[m].id, source);
        m_members[m].reqBegin = static_cast<std::uint32_t>(m_reqs.size());
        const auto reportsBegin = static_cast<std::uint32_t>(m_reports.size());
        for (std::size_t i = 0; i < required.getCount(); ++i)
        {
            Req req;
            req.ref = &required[i];
            req.owner = m;
            const std::uint32_t name = nameIndex(req.ref->name);
            for (std::uint32_t x : m_names[name].members)
            {
                if (req.ref->match(*m_members[x].id))
                    req.matches.push_back(x);
            }
            req.reportBegin = static_cast<std::uint32_t>(m_reports.size());
            for (const PackageIDRef_t& reported : m_answers.relationCandidates(*req.ref, source))
            {
                const std::int32_t p = find(reported.id);
                inside = inside && p >= 0;
                if (p >= 0)
                    m_reports.push_back(Report{static_cast<std::uint32_t>(p), reported.weight});
            }
            req.reportEnd = static_cast<std::uint32_t>(m_reports.size());
            m_names[name].reqs.push_back(static_cast<std::uint32_t>(m_reqs.size()));
            m_reqs.push_back(std::move(req));
        }
        m_members[m].reqEnd = static_cast<std::uint32_t>(m_reqs.size());
        m_memberReports.push_back(ReportRun{reportsBegin, static_cast<std::uint32_t>(m_reports.size())});
    }
    // Conflict pairs (kept both ways) of a newcomer with any member.
    for (std::uint32_t m = first; m < m_members.size(); ++m)
    {
        const auto pairs = domain.conflictsOf(*m_members[m].id);
        for (auto it = pairs.first; it != pairs.second; ++it)
        {
            const std::int32_t x = find(it->second.id);
            if (x < 0)
                continue;
            m_members[m].partners.push_back(static_cast<std::uint32_t>(x));
            if (static_cast<std::uint32_t>(x) < first)
                m_members[x].partners.push_back(m);
        }
    }
    return inside;
}

bool SolverWideIndex::rank(const PackageIDRefSet_t& members)
{
    if (members.getCount() != m_members.size())
        return false;
    if (!m_byRank.empty() && m_byRank.size() <= m_members.size())
    {
        rankJoined();
        return true;
    }
    m_byRank.clear();
    std::uint32_t rank = 0;
    for (auto it = members.getFwIter(); it.hasItems();)
    {
        const std::int32_t m = find(it.getNext().id);
        if (m < 0)
        {
            m_byRank.clear();
            return false;
        }
        m_members[m].rank = rank++;
        m_byRank.push_back(static_cast<std::uint32_t>(m));
    }
    return true;
}

// The members that joined since the last ranking, each put in its place in set order among the ranked.
void SolverWideIndex::rankJoined()
{
    const auto before = [this](std::uint32_t a, std::uint32_t b)
    {
        return PackageIDRefOrder::compare(PackageIDRef_t(m_members[a].id, 0.0),
                                          PackageIDRef_t(m_members[b].id, 0.0)) < 0;
    };
    std::vector<std::uint32_t> joined(m_members.size() - m_byRank.size());
    std::iota(joined.begin(), joined.end(), static_cast<std::uint32_t>(m_byRank.size()));
    std::sort(joined.begin(), joined.end(), before);
    std::vector<std::uint32_t> merged;
    merged.reserve(m_members.size());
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

bool SolverWideIndex::closureOf(const PackageIDRefSet_t& start, const std::vector<PackageIDRef_t>& candidates,
                                std::vector<Kept>& kept)
{
    m_order.clear();
    m_startAt.clear();
    m_candidateAt.clear();
    kept.clear();
    for (const PackageIDRef_t& candidate : candidates)
    {
        const std::int32_t m = find(candidate.id);
        if (m < 0)
            return false; // the common miss, found before the start's members are looked up
        m_candidateAt.push_back(static_cast<std::uint32_t>(m));
    }
    m_reached.assign(m_members.size(), 0);
    m_keptAs.resize(m_members.size());
    // A member reached first keeps the identity that brought it (the start's own, else the member's).
    const auto reach = [this](std::uint32_t m, double weight, const PackageID_t* startId)
    {
        if (!m_reached[m])
        {
            m_reached[m] = 1;
            m_order.push_back(m);
            m_keptAs[m] = PackageIDRef_t(startId ? startId : m_members[m].id, weight);
        }
        else if (weight < m_keptAs[m].weight)
        {
            m_keptAs[m] = PackageIDRef_t(m_members[m].id, weight);
        }
    };
    for (auto it = start.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        const std::int32_t m = find(member.id);
        if (m < 0)
            return false;
        m_startAt.push_back(static_cast<std::uint32_t>(m));
        reach(static_cast<std::uint32_t>(m), member.weight, member.id);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i)
        reach(m_candidateAt[i], candidates[i].weight, nullptr);
    for (std::size_t i = 0; i < m_order.size(); ++i)
    {
        const ReportRun run = m_memberReports[m_order[i]];
        for (std::uint32_t k = run.begin; k < run.end; ++k)
            reach(m_reports[k].position, m_reports[k].weight, nullptr);
    }
    kept.reserve(m_order.size());
    for (std::uint32_t m : m_order)
        kept.push_back(Kept{m, m_keptAs[m]});
    return true;
}

void SolverWideIndex::sortKept(std::vector<Kept>& kept) const
{
    std::sort(kept.begin(), kept.end(),
              [this](const Kept& a, const Kept& b)
              { return m_members[a.position].rank < m_members[b.position].rank; });
}

} // namespace TrmSetup
