/*
 * Remembers what a package source answered, so that repeated questions about candidates,
 * requirements, replacements and conflicts don't reach the source again. Candidate lists are found
 * by the text of a reference, with a quicker path by the reference's address in front; the other
 * lists are found by the address of the package id. All of it belongs to one source at a time, and
 * a lookup with a different source empties the cache first.
 */
#include "setup/packages/SolverSourceCache.h"

#include <functional>
#include <string_view>

#include "framework/core/MessageImpl.h"

namespace TrmSetup
{

void SolverSourceCache::use(ISolverSource_t& source)
{
    if (m_source == &source)
        return;
    m_candidateLists.clear();
    m_candidateKeys.clear();
    m_candidateSlots.clear();
    m_lists.clear();
    m_listSlots.clear();
    m_relations.clear();
    m_source = &source;
    // Moves on with each switch of source, so a changed value means that lists handed out earlier
    // are gone.
    ++m_generation;
}

const std::vector<PackageIDRef_t>& SolverSourceCache::candidatesOf(const PackageReference_t& reference,
                                                                   ISolverSource_t& source)
{
    use(source);
    // The key is built in a kept buffer: a lookup that finds it allocates nothing.
    m_key.assign(reference.name.getData() ? reference.name.getData() : L"", reference.name.getLength());
    // Keeps name and version apart as well as telling relations apart: relation value 2 puts
    // character 3 between them.
    m_key += static_cast<wchar_t>(1 + reference.relation);
    m_key.append(reference.version.getData() ? reference.version.getData() : L"",
                 reference.version.getLength());
    const std::wstring_view key(m_key);
    const auto hash = static_cast<std::uint64_t>(std::hash<std::wstring_view>()(key));
    const std::uint32_t found = m_candidateSlots.find(
        hash,
        [&](std::uint32_t p)
        {
            // Equal hashes don't prove equal keys, so the stored text decides.
            const CandidateList& list = m_candidateLists[p];
            return std::wstring_view(m_candidateKeys).substr(list.keyBegin, list.keyLength) == key;
        });
    if (found != SolverHashSlots::none)
        return m_candidateLists[found].candidates;
    m_reported.clear();
    Corvane::MessageImpl2Fn<void (*)(const PackageIDRef_t&, std::vector<PackageIDRef_t>*),
                            std::vector<PackageIDRef_t>*, void, const PackageIDRef_t&>
        collect([](const PackageIDRef_t& c, std::vector<PackageIDRef_t>* into) { into->push_back(c); },
                &m_reported);
    source.findCandidates(reference, collect);
    // Stored only after the source has answered, so an exception there leaves no half-made entry.
    // The slot takes the list's index before the push, and the list takes its key offset before
    // the text is appended: after a 5-character key, the next begins at 5. An empty answer is kept
    // too.
    m_candidateSlots.insert(hash, static_cast<std::uint32_t>(m_candidateLists.size()));
    m_candidateLists.push_back(CandidateList{m_candidateKeys.size(), m_key.size(), m_reported});
    m_candidateKeys += m_key;
    return m_candidateLists.back().candidates;
}

const std::vector<PackageIDRef_t>& SolverSourceCache::relationCandidates(const PackageReference_t& reference,
                                                                         ISolverSource_t& source)
{
    if (m_source == &source)
    {
        // Addresses are compared, not contents, so a reference must stay in place and unchanged
        // while its entry lives.
        auto found = m_relations.find(&reference);
        if (found != m_relations.end())
            return *found->second;
    }
    const std::vector<PackageIDRef_t>& candidates = candidatesOf(reference, source);
    // Keeps a pointer into m_candidateLists, whose elements must therefore not move as it grows.
    m_relations.emplace(&reference, &candidates);
    return candidates;
}

SolverSourceCache::Lists& SolverSourceCache::listsOf(const PackageID_t& id)
{
    const std::uint64_t hash = SolverHashSlots::addressKey(&id);
    std::uint32_t at = m_listSlots.find(hash, [&](std::uint32_t p) { return m_lists[p].id == &id; });
    if (at == SolverHashSlots::none)
    {
        at = static_cast<std::uint32_t>(m_lists.size());
        m_lists.push_back(Lists{&id});
        m_listSlots.insert(hash, at);
    }
    return m_lists[at];
}

const ISolverSource_t::RefList& SolverSourceCache::listOf(ListField field, const PackageID_t& id,
                                                          ISolverSource_t& source, ListQuery query)
{
    use(source);
    Lists& lists = listsOf(id);
    // Null means not asked yet; an empty list has an address and isn't asked for again. The source
    // keeps ownership, so its list must outlive the entry.
    if (lists.*field == nullptr)
        lists.*field = &(source.*query)(id);
    return *(lists.*field);
}

const ISolverSource_t::RefList& SolverSourceCache::requiredOf(const PackageID_t& id, ISolverSource_t& source)
{
    return listOf(&Lists::required, id, source, &ISolverSource_t::getRequired);
}

const ISolverSource_t::RefList& SolverSourceCache::replacesOf(const PackageID_t& id, ISolverSource_t& source)
{
    return listOf(&Lists::replaces, id, source, &ISolverSource_t::getReplaces);
}

const ISolverSource_t::RefList& SolverSourceCache::conflictsOf(const PackageID_t& id, ISolverSource_t& source)
{
    return listOf(&Lists::conflicts, id, source, &ISolverSource_t::getConflicts);
}

bool SolverSourceCache::firstConflictLoad(const PackageID_t& id)
{
    // No source is passed, so the flag counts for the one last used and starts afresh after a
    // switch.
    Lists& lists = listsOf(id);
    const bool first = !lists.conflictsLoaded;
    lists.conflictsLoaded = true;
    return first;
}

} // namespace TrmSetup
