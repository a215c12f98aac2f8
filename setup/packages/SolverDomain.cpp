#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include <algorithm>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

void Solver_t::buildDomain(const PackageReference_t* target, ISolverSource_t& source,
                           const PackageIDRefSet_t& start)
{
    m_wideDomain.clear();
    std::fill(m_domainSlots.begin(), m_domainSlots.end(), DomainSlot{});
    m_domainSlotCount = 0;
    m_newMembers.clear();
    for (auto it = start.getFwIter(); it.hasItems();)
        m_wideDomain.insert(it.getNext());
    if (target)
        extendDomain(*target, source);

    // Passes until nothing new comes in. A member's relations are loaded once: asking again only reports
    // what is there already, so each later pass visits the members the one before added, in set order.
    std::vector<PackageIDRef_t> pass;
    pass.reserve(m_wideDomain.getCount());
    for (auto it = m_wideDomain.getFwIter(); it.hasItems();)
        pass.push_back(it.getNext());
    m_newMembers.clear();
    const PackageIDRefOrder order;
    while (!pass.empty())
    {
        for (const PackageIDRef_t& member : pass)
            loadRelations(member, source);
        pass.swap(m_newMembers);
        m_newMembers.clear();
        std::sort(pass.begin(), pass.end(), order);
    }
}

void Solver_t::extendDomain(const PackageReference_t& reference, ISolverSource_t& source)
{
    extendDomainBy(reference, candidatesOf(reference, source));
}

// As extendDomain, for a reference of a relation list the source keeps.
void Solver_t::extendDomainRelation(const PackageReference_t& reference, ISolverSource_t& source)
{
    extendDomainBy(reference, relationCandidates(reference, source));
}

void Solver_t::extendDomainBy(const PackageReference_t& reference,
                              const std::vector<PackageIDRef_t>& candidates)
{
    std::uint32_t counter = 0;
    for (const PackageIDRef_t& candidate : candidates)
        extendDomainPkg(candidate, &counter);
    if (counter == 0)
    {
        static const char* const fn = "TrmSetup::Solver_t::extendDomain";
        throw SolverPackageNotFoundException_t(CodeLocation{fn, __LINE__, fn}, reference);
    }
}

void Solver_t::extendDomainPkg(const PackageIDRef_t& candidate, std::uint32_t* counter)
{
    static const char* const fn = "TrmSetup::Solver_t::extendDomainPkg";
    ++*counter;
    const char* pattern = nullptr;
    PackageIDRef_t*& slot = domainSlot(candidate.id);
    bool present = slot != nullptr;
    if (!present)
        slot = &m_wideDomain.insert(candidate, &present).peek();
    if (present)
    {
        if (slot->weight <= candidate.weight)
            return;
        *slot = candidate; // same identity: the set order stays
        pattern = "Updating package score: %1 (score: %2)";
    }
    else
    {
        m_newMembers.push_back(candidate);
        pattern = "Loading package: %1 (score: %2)";
    }
    if (ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelDebug))
    {
        LineFormat fmt;
        fmt.setPatternChar(pattern);
        fmt.setArg(candidate.id->toString());
        fmt.setArgFloat(candidate.weight);
        writeLine(sink, ISolverLogSink::levelDebug, fn, __LINE__, fmt);
    }
}

PackageIDRef_t*& Solver_t::domainSlot(const PackageID_t* id)
{
    // Open addressing by address, at most half full.
    if (2 * (m_domainSlotCount + 1) > m_domainSlots.size())
    {
        std::vector<DomainSlot> old(std::max<std::size_t>(1024, 2 * m_domainSlots.size()));
        old.swap(m_domainSlots);
        const std::size_t mask = m_domainSlots.size() - 1;
        for (const DomainSlot& entry : old)
        {
            if (!entry.id)
                continue;
            std::size_t at = addressHash(entry.id) & mask;
            while (m_domainSlots[at].id)
                at = (at + 1) & mask;
            m_domainSlots[at] = entry;
        }
    }
    const std::size_t mask = m_domainSlots.size() - 1;
    std::size_t at = addressHash(id) & mask;
    while (m_domainSlots[at].id && m_domainSlots[at].id != id)
        at = (at + 1) & mask;
    if (!m_domainSlots[at].id)
    {
        m_domainSlots[at].id = id;
        ++m_domainSlotCount;
    }
    return m_domainSlots[at].member;
}

void Solver_t::onConflict(const PackageIDRef_t& reported, PackageIDRef_t candidate)
{
    m_conflicts.insert(ConflictPair{candidate, reported});
    m_conflicts.insert(ConflictPair{reported, candidate});
}

void Solver_t::loadRelations(const PackageIDRef_t& candidate, ISolverSource_t& source)
{
    const ISolverSource_t::RefList& required = requiredOf(*candidate.id, source);
    for (std::size_t i = 0; i < required.getCount(); ++i)
        extendDomainRelation(required[i], source);

    // Conflict pairs stay in the solver from one plan to the next: each identity's are loaded once.
    if (!m_conflictsLoaded.insert(candidate.id).second)
        return;
    const ISolverSource_t::RefList& conflicts = source.getConflicts(*candidate.id);
    for (std::size_t i = 0; i < conflicts.getCount(); ++i)
    {
        for (const PackageIDRef_t& reported : relationCandidates(conflicts[i], source))
            onConflict(reported, candidate);
    }
}

} // namespace TrmSetup
