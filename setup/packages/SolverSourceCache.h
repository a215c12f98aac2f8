// SolverSourceCache: what a package source answered the solver, asked once each. The source must not
// change while the solver uses it; a different source empties the cache. The lists returned belong to the
// cache (candidates) or to the source (relations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/SolverHashSlots.h"

namespace TrmSetup
{

class SolverSourceCache
{
public:
    // The candidates the source reports for a reference, in the order it reported them.
    const std::vector<PackageIDRef_t>& candidatesOf(const PackageReference_t& reference,
                                                    ISolverSource_t& source);
    // The same for a reference of a relation list the source keeps, found again by its address.
    const std::vector<PackageIDRef_t>& relationCandidates(const PackageReference_t& reference,
                                                          ISolverSource_t& source);
    const ISolverSource_t::RefList& requiredOf(const PackageID_t& id, ISolverSource_t& source);
    const ISolverSource_t::RefList& replacesOf(const PackageID_t& id, ISolverSource_t& source);
    const ISolverSource_t::RefList& conflictsOf(const PackageID_t& id, ISolverSource_t& source);
    // True the first time an identity's conflicts are asked for (they are loaded once per solver).
    bool firstConflictLoad(const PackageID_t& id);
    // Answers from this source from now on: another source than before empties the cache.
    void use(ISolverSource_t& source);
    // Changes whenever the cache is emptied for another source.
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

private:
    // The lists asked for one identity (null: not asked yet), found again by its address.
    struct Lists
    {
        const PackageID_t* id;
        const ISolverSource_t::RefList* required = nullptr;
        const ISolverSource_t::RefList* replaces = nullptr;
        const ISolverSource_t::RefList* conflicts = nullptr;
        bool conflictsLoaded = false;
    };
    using ListField = const ISolverSource_t::RefList* Lists::*;
    using ListQuery = const ISolverSource_t::RefList& (ISolverSource_t::*)(const PackageID_t&);
    Lists& listsOf(const PackageID_t& id);
    const ISolverSource_t::RefList& listOf(ListField field, const PackageID_t& id, ISolverSource_t& source,
                                           ListQuery query);

    ISolverSource_t* m_source = nullptr;
    std::uint64_t m_generation = 0;
    // A source's candidates for one reference; its key is a run of m_candidateKeys.
    struct CandidateList
    {
        std::size_t keyBegin;
        std::size_t keyLength;
        std::vector<PackageIDRef_t> candidates;
    };
    std::deque<CandidateList> m_candidateLists; // in place while the cache lasts: their lists are lent out
    std::wstring m_candidateKeys;
    SolverHashSlots m_candidateSlots; // m_candidateLists by their key's hash
    std::wstring m_key;
    std::vector<PackageIDRef_t> m_reported; // a source's answer as it comes, copied at its size
    std::vector<Lists> m_lists;
    SolverHashSlots m_listSlots;
    std::unordered_map<const PackageReference_t*, const std::vector<PackageIDRef_t>*> m_relations;
};

} // namespace TrmSetup
