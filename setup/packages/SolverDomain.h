// SolverDomain: the whole problem one request can pose: the wide domain (every candidate the request can
// bring into play, closed under requirements, each with the smallest weight reported for it) and the
// conflict relation between candidates. Built when asked for (Solver_t::buildDomain); a plan works on the
// part of it that it reaches (SolverPart). Holds candidates by pointer into the source's maps.
#pragma once

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/SolverSourceCache.h"

namespace TrmSetup
{

class SolverDomain
{
public:
    struct ConflictPair
    {
        PackageIDRef_t first;
        PackageIDRef_t second;
    };
    // By the first identity, then the second; an identity alone finds the pairs it comes first in.
    struct ConflictOrder
    {
        using is_transparent = void;
        bool operator()(const ConflictPair& a, const ConflictPair& b) const
        {
            const int first = PackageIDRefOrder::compare(a.first, b.first);
            return (first != 0 ? first : PackageIDRefOrder::compare(a.second, b.second)) < 0;
        }
        bool operator()(const ConflictPair& a, const PackageID_t* first) const
        {
            return PackageID_t::compare(*first, *a.first.id) < 0;
        }
        bool operator()(const PackageID_t* first, const ConflictPair& b) const
        {
            return PackageID_t::compare(*b.first.id, *first) < 0;
        }
    };
    using ConflictSet = std::set<ConflictPair, ConflictOrder>;

    explicit SolverDomain(SolverSourceCache& answers) : m_answers(answers) {}

    // Empties the wide domain, takes in the starting state and the target's candidates, then the
    // requirements of every member until nothing new comes in; records the members' conflicts.
    void build(const PackageReference_t* target, ISolverSource_t& source, const PackageIDRefSet_t& start);
    // Adds the reference's candidates; none raises SolverPackageNotFoundException_t.
    void extend(const PackageReference_t& reference, ISolverSource_t& source);

    [[nodiscard]] const PackageIDRefSet_t& members() const { return m_members; }
    [[nodiscard]] const ConflictSet& conflicts() const { return m_conflicts; }
    [[nodiscard]] bool hasConflict(const PackageID_t& a, const PackageID_t& b) const;
    // The pairs whose first is the identity.
    [[nodiscard]] std::pair<ConflictSet::const_iterator, ConflictSet::const_iterator>
    conflictsOf(const PackageID_t& id) const
    {
        return m_conflicts.equal_range(&id);
    }

private:
    void close(ISolverSource_t& source, std::vector<PackageIDRef_t>& pass);
    void extendBy(const PackageReference_t& reference, const std::vector<PackageIDRef_t>& candidates);
    void takeIn(const PackageIDRef_t& candidate);
    PackageIDRef_t*& slotOf(const PackageID_t* id);
    void loadRelations(const PackageIDRef_t& candidate, ISolverSource_t& source);

    SolverSourceCache& m_answers;
    PackageIDRefSet_t m_members;
    ConflictSet m_conflicts;
    std::vector<PackageIDRef_t> m_newMembers; // members added during a pass
    // Members by the address of an identity reported for them (open addressing, at most half full).
    struct Slot
    {
        const PackageID_t* id = nullptr;
        PackageIDRef_t* member = nullptr;
    };
    std::vector<Slot> m_slots;
    std::size_t m_slotCount = 0;
};

} // namespace TrmSetup
