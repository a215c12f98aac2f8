/*
 * Builds the set of all candidates a request can involve. Candidates enter through takeIn, which
 * keeps one member per identity with its smallest weight and queues new ones, and close loads the
 * relations of the queued ones pass by pass until none is left. A table keyed by identity address
 * spares the ordered look-up when the same address is reported again. Conflicts and the source's
 * cached answers outlive a build; members and table do not.
 */
#include "setup/packages/SolverDomain.h"

#include <algorithm>

#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"

namespace TrmSetup
{

namespace
{

// Aligned addresses differ little in their low bits, which are the ones slotOf uses, so the high
// bits are folded into them.
std::size_t addressHash(const void* p)
{
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(p);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

} // namespace

void SolverDomain::build(const PackageReference_t* target, ISolverSource_t& source,
                         const PackageIDRefSet_t& start)
{
    m_members.clear();
    // The slots point at members just removed, so they are emptied with them; the table keeps its
    // size.
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_slotCount = 0;
    for (auto it = start.getFwIter(); it.hasItems();)
        m_members.insert(it.getNext());
    if (target)
        extend(*target, source);

    std::vector<PackageIDRef_t> pass;
    pass.reserve(m_members.getCount());
    for (auto it = m_members.getFwIter(); it.hasItems();)
        pass.push_back(it.getNext());
    // The target's new candidates are already in the first pass, copied from the whole set.
    m_newMembers.clear();
    close(source, pass);
}

// Passes until nothing new comes in. A member's relations are loaded once: asking again only reports what
// is there already, so each later pass visits the members the one before added, in set order.
void SolverDomain::close(ISolverSource_t& source, std::vector<PackageIDRef_t>& pass)
{
    const PackageIDRefOrder order;
    while (!pass.empty())
    {
        for (const PackageIDRef_t& member : pass)
            loadRelations(member, source);
        // The new members become the next pass, and the old pass's storage is reused for
        // collecting.
        pass.swap(m_newMembers);
        m_newMembers.clear();
        std::sort(pass.begin(), pass.end(), order);
    }
}

void SolverDomain::extend(const PackageReference_t& reference, ISolverSource_t& source)
{
    extendBy(reference, m_answers.candidatesOf(reference, source));
}

void SolverDomain::extendBy(const PackageReference_t& reference,
                            const std::vector<PackageIDRef_t>& candidates)
{
    for (const PackageIDRef_t& candidate : candidates)
        takeIn(candidate);
    if (candidates.empty())
    {
        static const char* const fn = "TrmSetup::Solver_t::extendDomain";
        throw SolverPackageNotFoundException_t(CORVANE_LOC(fn), reference);
    }
}

// A candidate joins with its weight, or lowers the weight of the member of its identity.
void SolverDomain::takeIn(const PackageIDRef_t& candidate)
{
    PackageIDRef_t*& slot = slotOf(candidate.id);
    bool present = slot != nullptr;
    // An empty slot does not prove the identity is new: a starting member or an equal identity at
    // another address may be in the set. The insert settles it, and the slot then leads to the one
    // member.
    if (!present)
        slot = &m_members.insert(candidate, &present).peek();
    if (present)
    {
        // After 0.5, a report of 0.25 lowers the weight, and a later 0.5 changes nothing. A
        // lowered member is not queued again, since its relations are loaded by identity.
        if (slot->weight <= candidate.weight)
            return;
        *slot = candidate; // same identity: the set order stays
        SolverLog::domainMember(candidate, true);
        return;
    }
    m_newMembers.push_back(candidate);
    SolverLog::domainMember(candidate, false);
}

PackageIDRef_t*& SolverDomain::slotOf(const PackageID_t* id)
{
    // Growing before the table is over half full leaves a free slot to end each probe. Sizes run
    // 1024, 2048 and so on, powers of two as the mask needs. Growth moves the slots, so a returned
    // reference lasts only until the next call.
    if (2 * (m_slotCount + 1) > m_slots.size())
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, 2 * m_slots.size()));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& entry : old)
        {
            if (!entry.id)
                continue;
            std::size_t at = addressHash(entry.id) & mask;
            while (m_slots[at].id)
                at = (at + 1) & mask;
            m_slots[at] = entry;
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = addressHash(id) & mask;
    while (m_slots[at].id && m_slots[at].id != id)
        at = (at + 1) & mask;
    if (!m_slots[at].id)
    {
        m_slots[at].id = id;
        ++m_slotCount;
    }
    return m_slots[at].member;
}

void SolverDomain::loadRelations(const PackageIDRef_t& candidate, ISolverSource_t& source)
{
    const ISolverSource_t::RefList& required = m_answers.requiredOf(*candidate.id, source);
    for (std::size_t i = 0; i < required.getCount(); ++i)
        extendBy(required[i], m_answers.relationCandidates(required[i], source));

    // Conflict pairs stay from one plan to the next: each identity's are loaded once, both ways.
    if (!m_answers.firstConflictLoad(*candidate.id))
        return;
    const ISolverSource_t::RefList& conflicts = source.getConflicts(*candidate.id);
    for (std::size_t i = 0; i < conflicts.getCount(); ++i)
    {
        // Conflicting packages are recorded but not taken into the domain.
        for (const PackageIDRef_t& reported : m_answers.relationCandidates(conflicts[i], source))
        {
            m_conflicts.insert(ConflictPair{candidate, reported});
            // Stored both ways, so a search by first identity finds the conflict from either side.
            m_conflicts.insert(ConflictPair{reported, candidate});
        }
    }
}

bool SolverDomain::hasConflict(const PackageID_t& a, const PackageID_t& b) const
{
    // The order compares identities, so the weight 1.0 only fills the field.
    return m_conflicts.count(ConflictPair{PackageIDRef_t(&a, 1.0), PackageIDRef_t(&b, 1.0)}) != 0;
}

} // namespace TrmSetup
