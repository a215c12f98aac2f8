#include "setup/packages/Solver_t.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <set>
#include <typeinfo>

#include "framework/core/KeyOrder.h"
#include "framework/core/MessageImpl.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/core/ThrowHelpers.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;

namespace
{

constexpr std::int64_t noScore = std::numeric_limits<std::int64_t>::max();
constexpr unsigned maxGreedyDepth = 4096;
constexpr std::uint64_t refineBudget = 2000;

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

double scoreWeight(std::int64_t score)
{
    return std::ldexp(1.0, -static_cast<int>(std::min<std::int64_t>(score, 100000)));
}

const char* actionText(std::int32_t action)
{
    return action == Solver_t::actionInstall ? "install" : "uninstall";
}

ISolverLogSink* logSinkFor(int level)
{
    ISolverLogSink& sink = getSolverLogSink();
    return sink.isEnabled(level) ? &sink : nullptr;
}

using LineFormat = Corvane::TextFormatBuffer<wchar_t, Corvane::StdAlloc>;

void writeLine(ISolverLogSink* sink, int level, const char* function, int line, LineFormat& fmt)
{
    sink->write(level, function, line, String(fmt.render()));
}

std::uint64_t mixHash(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

std::size_t addressHash(const void* p)
{
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(p);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

} // namespace

int Solver_t::ConflictOrder::compare(const ConflictPair& a, const ConflictPair& b)
{
    const int first = PackageIDRefOrder::compare(a.first, b.first);
    return first != 0 ? first : PackageIDRefOrder::compare(a.second, b.second);
}

void Solver_t::ChangeQueue::input(const StateChange_t& change)
{
    Cached& cached = m_cache[static_cast<std::uint64_t>(change.score) % cacheSize];
    if (!cached.run || cached.score != change.score)
    {
        cached.run = &m_runs[change.score];
        cached.score = change.score;
    }
    cached.run->items.push_back(Item{change.from, change.candidate, change.sequence, change.kind});
    ++m_count;
}

Solver_t::StateChange_t Solver_t::ChangeQueue::output()
{
    if (m_count == 0)
    {
        static const char* const fn = "TrmSetup::Solver_t::ChangeQueue::output";
        Corvane::throwIteratorNoMoreItems(CodeLocation{fn, __LINE__, fn}, typeid(StateChange_t));
    }
    auto first = m_runs.begin();
    Run& run = first->second;
    const Item& item = run.items[run.head++];
    StateChange_t change;
    change.from = item.from;
    change.kind = item.kind;
    change.candidate = item.candidate;
    change.score = first->first;
    change.sequence = item.sequence;
    --m_count;
    if (run.head == run.items.size())
    {
        Cached& cached = m_cache[static_cast<std::uint64_t>(first->first) % cacheSize];
        if (cached.run == &run)
            cached.run = nullptr;
        m_runs.erase(first);
    }
    return change;
}

void Solver_t::ChangeQueue::clear()
{
    m_runs.clear();
    for (Cached& cached : m_cache)
        cached.run = nullptr;
    m_count = 0;
}

Solver_t::Solver_t() = default;
Solver_t::~Solver_t() noexcept(false) = default;

// ---------------------------------------------------------------------------------------------------------
// Wide domain and relations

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

// The source does not change while the solver is used: what it reported once is asked only once.
const std::vector<PackageIDRef_t>& Solver_t::candidatesOf(const PackageReference_t& reference,
                                                          ISolverSource_t& source)
{
    if (m_cacheSource != &source)
    {
        m_candidateCache.clear();
        m_requiredCache.clear();
        m_conflictsLoaded.clear();
        m_relationCache.clear();
        m_cacheSource = &source;
    }
    std::wstring key(reference.name.getData() ? reference.name.getData() : L"", reference.name.getLength());
    key += static_cast<wchar_t>(1 + reference.relation);
    key.append(reference.version.getData() ? reference.version.getData() : L"",
               reference.version.getLength());
    auto found = m_candidateCache.find(key);
    if (found != m_candidateCache.end())
        return found->second;
    std::vector<PackageIDRef_t> reported;
    Corvane::MessageImpl2Fn<void (*)(const PackageIDRef_t&, std::vector<PackageIDRef_t>*),
                            std::vector<PackageIDRef_t>*, void, const PackageIDRef_t&>
        collect([](const PackageIDRef_t& c, std::vector<PackageIDRef_t>* into) { into->push_back(c); },
                &reported);
    source.findCandidates(reference, collect);
    return m_candidateCache.emplace(std::move(key), std::move(reported)).first->second;
}

const std::vector<PackageIDRef_t>& Solver_t::relationCandidates(const PackageReference_t& reference,
                                                                ISolverSource_t& source)
{
    if (m_cacheSource == &source)
    {
        auto found = m_relationCache.find(&reference);
        if (found != m_relationCache.end())
            return *found->second;
    }
    const std::vector<PackageIDRef_t>& candidates = candidatesOf(reference, source);
    m_relationCache.emplace(&reference, &candidates);
    return candidates;
}

const ISolverSource_t::RefList& Solver_t::requiredOf(const PackageID_t& id, ISolverSource_t& source)
{
    if (m_cacheSource != &source)
        candidatesOf(PackageReference_t(), source); // resets the caches
    auto found = m_requiredCache.find(&id);
    if (found != m_requiredCache.end())
        return *found->second;
    const ISolverSource_t::RefList& required = source.getRequired(id);
    m_requiredCache.emplace(&id, &required);
    return required;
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

PackageIDRefSet_t Solver_t::getSearchedDomain() const
{
    PackageIDRefSet_t result;
    for (std::uint32_t c : m_searched)
        result.insert(PackageIDRef_t(m_cands[c].id, m_cands[c].weight));
    return result;
}

std::vector<PackageIDRef_t> Solver_t::getRequiredBy(const PackageID_t& id) const
{
    std::vector<PackageIDRef_t> result;
    const std::int32_t x = positionOf(id);
    if (x < 0)
        return result;
    for (std::uint32_t k = m_cands[x].byBegin; k < m_cands[x].byEnd; ++k)
    {
        const Cand& d = m_cands[m_requiredByFlat[k]];
        result.emplace_back(d.id, d.weight);
    }
    return result;
}

bool Solver_t::hasConflict(const PackageID_t& a, const PackageID_t& b) const
{
    return m_conflicts.find(ConflictPair{PackageIDRef_t(&a, 1.0), PackageIDRef_t(&b, 1.0)}) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Working copy and stored states

void Solver_t::setMember(std::uint32_t c, bool present)
{
    const std::uint8_t v = present ? 1 : 0;
    if (m_member[c] == v)
        return;
    m_member[c] = v;
    m_touched.push_back(c);
}

void Solver_t::loadWork(std::uint32_t state)
{
    const State& s = m_states[state];
    for (std::uint32_t c : s.added)
        setMember(c, true);
    for (std::uint32_t c : s.removed)
        setMember(c, false);
}

void Solver_t::unloadWork()
{
    for (std::uint32_t c : m_touched)
        m_member[c] = m_inStart[c];
    m_touched.clear();
}

bool Solver_t::stateContains(std::uint32_t state, std::uint32_t c) const
{
    const State& s = m_states[state];
    if (m_inStart[c])
        return !std::binary_search(s.removed.begin(), s.removed.end(), c);
    return std::binary_search(s.added.begin(), s.added.end(), c);
}

bool Solver_t::isValidWork() const
{
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
            return false;
        bool present = false;
        for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end && !present; ++i)
            present = m_member[i] != 0;
        if (!present)
            return false;
    }
    return true;
}

bool Solver_t::workMatches(const RefMatches& m) const
{
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        if (m_member[m_matchFlat[k]])
            return true;
    }
    return false;
}

std::int64_t Solver_t::workScore() const
{
    std::int64_t score = m_startScore;
    for (std::uint32_t c : m_touched)
    {
        if (m_member[c] == m_inStart[c])
            continue;
        score += m_member[c] ? m_cands[c].exponent : -m_cands[c].exponent;
    }
    return score;
}

std::int32_t Solver_t::insertState(const StateChange_t& change)
{
    // The changed positions in order, once each (m_touched keeps the order of the edits).
    m_touchedSorted = m_touched;
    std::sort(m_touchedSorted.begin(), m_touchedSorted.end());
    m_touchedSorted.erase(std::unique(m_touchedSorted.begin(), m_touchedSorted.end()), m_touchedSorted.end());
    m_addedWork.clear();
    m_removedWork.clear();
    std::int64_t score = m_startScore;
    for (std::uint32_t c : m_touchedSorted)
    {
        if (m_member[c] == m_inStart[c])
            continue;
        if (m_member[c])
        {
            m_addedWork.push_back(c);
            score += m_cands[c].exponent;
        }
        else
        {
            m_removedWork.push_back(c);
            score -= m_cands[c].exponent;
        }
    }
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint32_t c : m_addedWork)
        h = mixHash(h, c);
    h = mixHash(h, 0xFFFFFFFFull);
    for (std::uint32_t c : m_removedWork)
        h = mixHash(h, c);
    std::size_t mask = m_stateTable.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    for (; m_stateTable[slot].state != noState; slot = (slot + 1) & mask)
    {
        if (m_stateTable[slot].hash != h)
            continue;
        const State& other = m_states[m_stateTable[slot].state];
        if (other.added == m_addedWork && other.removed == m_removedWork)
            return -1;
    }
    State s;
    s.added = m_addedWork;
    s.removed = m_removedWork;
    s.score = score;
    s.size = static_cast<std::uint32_t>(m_startSize + s.added.size() - s.removed.size());
    s.change = change;
    m_states.push_back(std::move(s));
    const auto index = static_cast<std::uint32_t>(m_states.size() - 1);
    indexState(h, index);
    return static_cast<std::int32_t>(index);
}

void Solver_t::indexState(std::uint64_t hash, std::uint32_t state)
{
    // Open addressing, at most half full.
    if (2 * (m_states.size() + 1) > m_stateTable.size())
    {
        std::vector<StateSlot> old(std::max<std::size_t>(64, 2 * m_stateTable.size()));
        old.swap(m_stateTable);
        const std::size_t mask = m_stateTable.size() - 1;
        for (const StateSlot& entry : old)
        {
            if (entry.state == noState)
                continue;
            std::size_t slot = static_cast<std::size_t>(entry.hash) & mask;
            while (m_stateTable[slot].state != noState)
                slot = (slot + 1) & mask;
            m_stateTable[slot] = entry;
        }
    }
    const std::size_t mask = m_stateTable.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (m_stateTable[slot].state != noState)
        slot = (slot + 1) & mask;
    m_stateTable[slot] = StateSlot{hash, state};
}

void Solver_t::dumpWork(std::int64_t score)
{
    ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelDebug);
    if (!sink)
        return;
    static const char* const fn = "TrmSetup::Solver_t::dumpState";
    String members;
    bool first = true;
    for (std::size_t c = 0; c < m_cands.size(); ++c)
    {
        if (!m_member[c])
            continue;
        members = first ? m_cands[c].id->toString() : String(members + L"," + m_cands[c].id->toString());
        first = false;
    }
    LineFormat fmt;
    fmt.setPatternChar("New state: %1 - score: %2");
    fmt.setArg(members);
    fmt.setArgFloat(scoreWeight(score));
    writeLine(sink, ISolverLogSink::levelDebug, fn, __LINE__, fmt);
}

void Solver_t::dumpStats()
{
    ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelInfo);
    if (!sink)
        return;
    static const char* const fn = "TrmSetup::Solver_t::dumpStats";
    LineFormat fmt;
    fmt.setPatternChar("Solver stats - generated actions: %1, processed actions: %2, processed states: %3, "
                       "wide domain: %4, searched domain: %5");
    fmt.setArgUInt64(m_stats.generatedActions);
    fmt.setArgUInt64(m_stats.processedActions);
    fmt.setArgUInt64(m_stats.processedStates);
    fmt.setArgUInt64(m_stats.wideDomain);
    fmt.setArgUInt64(m_stats.searchedDomain);
    writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
}

// ---------------------------------------------------------------------------------------------------------
// Changes

bool Solver_t::addSearched(std::uint32_t candidate)
{
    if (m_inSearched[candidate])
        return false;
    m_inSearched[candidate] = 1;
    m_searched.insert(std::lower_bound(m_searched.begin(), m_searched.end(), candidate), candidate);
    return true;
}

void Solver_t::pushChange(std::uint32_t candidate, std::uint32_t state)
{
    StateChange_t change;
    change.from = static_cast<std::int32_t>(state);
    change.candidate = static_cast<std::int32_t>(candidate);
    const std::int64_t base = m_states[state].score;
    if (stateContains(state, candidate))
    {
        change.kind = actionUninstall;
        change.score = base - m_cands[candidate].exponent;
    }
    else
    {
        change.kind = actionInstall;
        std::int64_t score = base;
        const Group& g = m_groups[m_cands[candidate].group];
        for (std::uint32_t i = g.begin; i < candidate; ++i)
        {
            if (stateContains(state, i))
            {
                score -= m_cands[i].exponent;
                break;
            }
        }
        change.score = score + m_cands[candidate].exponent;
    }
    change.sequence = ++m_sequence;
    m_queue.input(change);
}

void Solver_t::generateChanges(std::uint32_t state, std::int32_t action)
{
    // The working copy holds the state: membership is read from it.
    const std::int64_t base = m_states[state].score;
    StateChange_t change;
    change.from = static_cast<std::int32_t>(state);
    for (std::uint32_t m : m_searched)
    {
        change.candidate = static_cast<std::int32_t>(m);
        if (m_member[m])
        {
            change.kind = actionUninstall;
            change.score = base - m_cands[m].exponent;
        }
        else if (action == actionInstall)
        {
            change.kind = actionInstall;
            std::int64_t score = base;
            const Group& g = m_groups[m_cands[m].group];
            for (std::uint32_t i = g.begin; i < m; ++i)
            {
                if (m_member[i])
                {
                    score -= m_cands[i].exponent;
                    break;
                }
            }
            change.score = score + m_cands[m].exponent;
        }
        else
        {
            continue;
        }
        change.sequence = ++m_sequence;
        m_queue.input(change);
    }
}

bool Solver_t::wideningFailure(std::uint32_t candidate, std::uint32_t from)
{
    if (addSearched(candidate))
        pushChange(candidate, from);
    return false;
}

void Solver_t::extendSearchDomain(std::uint32_t reqIndex, std::uint32_t from)
{
    const RefMatches& m = m_reqs[reqIndex];
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        if (addSearched(m_matchFlat[k]))
            pushChange(m_matchFlat[k], from);
    }
}

bool Solver_t::applyRemove(std::uint32_t candidate, std::uint32_t from)
{
    const Cand& x = m_cands[candidate];
    for (std::uint32_t k = x.byBegin; k < x.byEnd; ++k)
    {
        const std::uint32_t d = m_requiredByFlat[k];
        if (m_member[d])
        {
            if (addSearched(d))
                pushChange(d, from);
            return false;
        }
    }
    setMember(candidate, false);
    return true;
}

bool Solver_t::applyInstall(const StateChange_t& change, ISolverSource_t& source)
{
    const auto x = static_cast<std::uint32_t>(change.candidate);
    const auto from = static_cast<std::uint32_t>(change.from);
    const Group& g = m_groups[m_cands[x].group];

    // A newer version (or the candidate itself) present.
    for (std::uint32_t i = x; i < g.end; ++i)
    {
        if (m_member[i])
            return wideningFailure(i, from);
    }
    // Conflicts with the from-state.
    for (std::uint32_t k = m_cands[x].conflictBegin; k < m_cands[x].conflictEnd; ++k)
    {
        if (stateContains(from, m_conflictFlat[k]))
            return wideningFailure(m_conflictFlat[k], from);
    }
    // Older versions go, unless a present dependent needs the old one and not this one.
    for (std::uint32_t o = g.begin; o < x; ++o)
    {
        if (!m_member[o])
            continue;
        for (std::uint32_t k = m_cands[o].byBegin; k < m_cands[o].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d])
                continue;
            if (needsOlderOnly(d, o, x))
                return wideningFailure(d, from);
        }
        setMember(o, false);
    }
    // Replaced packages.
    loadReplaces(x, source);
    for (std::int32_t r = m_cands[x].replBegin; r < m_cands[x].replEnd; ++r)
    {
        const RefMatches m = m_repls[r];
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_matchFlat[k];
            if (m_member[victim] && !applyRemove(victim, from))
                return wideningFailure(victim, from);
        }
    }
    // Requirements, against what is present now.
    for (std::uint32_t r = m_cands[x].reqBegin; r < m_cands[x].reqEnd; ++r)
    {
        if (!workMatches(m_reqs[r]))
        {
            extendSearchDomain(r, from);
            return false;
        }
    }
    setMember(x, true);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Direct plans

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

bool Solver_t::meetsNameRequirements(std::uint32_t y) const
{
    // Every present or pending package that requires some version of y's name must accept y.
    const Group& g = m_groups[m_cands[y].group];
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        for (std::uint32_t k = m_cands[i].byBegin; k < m_cands[i].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d] && m_busy[d] != 1)
                continue;
            for (std::uint32_t r = m_cands[d].reqBegin; r < m_cands[d].reqEnd; ++r)
            {
                const std::uint32_t* b = m_matchFlat.data() + m_reqs[r].begin;
                const std::uint32_t* e = m_matchFlat.data() + m_reqs[r].end;
                if (b == e || m_cands[*b].group != m_cands[y].group)
                    continue;
                if (std::find(b, e, y) == e)
                    return false;
            }
        }
    }
    return true;
}

bool Solver_t::greedyRemove(std::uint32_t c, std::vector<Step>& steps, unsigned depth)
{
    if (!m_member[c])
        return true;
    if (m_busy[c] == 1 || depth > maxGreedyDepth || ++m_greedyWork > m_greedyLimit)
        return false;
    m_busy[c] = 2;
    for (std::uint32_t k = m_cands[c].byBegin; k < m_cands[c].byEnd; ++k)
    {
        const std::uint32_t d = m_requiredByFlat[k];
        if (m_member[d] && m_busy[d] != 2 && !greedyRemove(d, steps, depth + 1))
            return false;
    }
    m_busy[c] = 0;
    setMember(c, false);
    steps.push_back(Step{actionUninstall, c});
    return true;
}

std::int64_t Solver_t::chooseCandidate(std::uint32_t c, const RefMatches& m) const
{
    // The candidate the search would try first: the best install score, then the first in set order;
    // one that every present or pending package's requirements on that name accept when there is one
    // (else the candidate that breaks a pin, which fails later and leaves the conflict to the search),
    // and never one that the package replaces (it would be gone again once the package is in).
    std::int64_t bestDelta = noScore;
    std::int64_t best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
    {
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t y = m_matchFlat[k];
            if (replacedBy(c, y))
                continue;
            if (pass == 0 && !meetsNameRequirements(y))
                continue;
            std::int64_t delta = m_cands[y].exponent;
            const Group& gy = m_groups[m_cands[y].group];
            for (std::uint32_t i = gy.begin; i < y; ++i)
            {
                if (m_member[i])
                {
                    delta -= m_cands[i].exponent;
                    break;
                }
            }
            if (delta < bestDelta)
            {
                bestDelta = delta;
                best = y;
            }
        }
    }
    return best;
}

bool Solver_t::greedyInstall(std::uint32_t c, ISolverSource_t& source, std::vector<Step>& steps,
                             unsigned depth)
{
    if (m_member[c] || m_busy[c] == 1)
        return true; // in progress: a dependency cycle, installed together
    if (m_busy[c] == 2 || depth > maxGreedyDepth || ++m_greedyWork > m_greedyLimit)
        return false;
    const Group& g = m_groups[m_cands[c].group];

    for (std::uint32_t i = c + 1; i < g.end; ++i)
    {
        if (m_member[i] && !greedyRemove(i, steps, depth + 1))
            return false;
    }
    for (std::uint32_t k = m_cands[c].conflictBegin; k < m_cands[c].conflictEnd; ++k)
    {
        const std::uint32_t y = m_conflictFlat[k];
        if (m_busy[y] == 1)
            return false;
        if (m_member[y] && !greedyRemove(y, steps, depth + 1))
            return false;
    }
    for (std::uint32_t o = g.begin; o < c; ++o)
    {
        if (!m_member[o])
            continue;
        for (std::uint32_t k = m_cands[o].byBegin; k < m_cands[o].byEnd; ++k)
        {
            const std::uint32_t d = m_requiredByFlat[k];
            if (!m_member[d])
                continue;
            if (needsOlderOnly(d, o, c) && !greedyRemove(d, steps, depth + 1))
                return false;
        }
        if (m_busy[o] != 0)
            return false;
        setMember(o, false);
    }
    loadReplaces(c, source);
    for (std::int32_t r = m_cands[c].replBegin; r < m_cands[c].replEnd; ++r)
    {
        const RefMatches m = m_repls[r];
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_matchFlat[k];
            if (!m_member[victim])
                continue;
            if (m_busy[victim] != 0)
                return false;
            for (std::uint32_t j = m_cands[victim].byBegin; j < m_cands[victim].byEnd; ++j)
            {
                const std::uint32_t d = m_requiredByFlat[j];
                if (m_member[d] && !greedyRemove(d, steps, depth + 1))
                    return false;
            }
            setMember(victim, false);
        }
    }

    // Requirements in list order; a later install may take away what met an earlier one (an older version
    // that replaces a newer one goes with its dependents), so they are checked again a few times.
    m_busy[c] = 1;
    bool allMet = false;
    for (int round = 0; round < 4 && !allMet; ++round)
    {
        allMet = true;
        for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd; ++r)
        {
            const RefMatches m = m_reqs[r];
            bool met = workMatches(m);
            for (std::uint32_t k = m.begin; k < m.end && !met; ++k)
                met = m_busy[m_matchFlat[k]] == 1;
            if (met)
                continue;
            allMet = false;
            const std::int64_t best = chooseCandidate(c, m);
            if (best < 0 || !greedyInstall(static_cast<std::uint32_t>(best), source, steps, depth + 1))
                return false;
        }
    }
    // A requirement that came back to this name in another version put that version in: both cannot stay,
    // and taking it away again would break what needs it.
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        if (i != c && m_member[i])
            return false;
    }
    m_busy[c] = 0;
    setMember(c, true);
    steps.push_back(Step{actionInstall, c});
    return true;
}

bool Solver_t::greedyGoal(std::int32_t action, const std::vector<Step>& steps) const
{
    // The result must be a goal and consistent: every installed step keeps its requirements, meets no
    // conflict and finds nothing it replaces (a blocker removed later may have taken a requirement away).
    bool targetPresent = false;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
        targetPresent |= m_member[m_matchFlat[k]] != 0;
    if (targetPresent != (action == actionInstall) || !isValidWork())
        return false;
    for (const Step& step : steps)
    {
        if (step.kind != actionInstall || !m_member[step.candidate])
            continue;
        const Cand& c = m_cands[step.candidate];
        for (std::uint32_t r = c.reqBegin; r < c.reqEnd; ++r)
        {
            if (!workMatches(m_reqs[r]))
                return false;
        }
        for (std::uint32_t k = c.conflictBegin; k < c.conflictEnd; ++k)
        {
            if (m_member[m_conflictFlat[k]])
                return false;
        }
        for (std::int32_t r = c.replBegin; r < c.replEnd; ++r)
        {
            for (std::uint32_t k = m_repls[r].begin; k < m_repls[r].end; ++k)
            {
                const std::uint32_t victim = m_matchFlat[k];
                if (victim != step.candidate && m_member[victim])
                    return false;
            }
        }
    }
    return true;
}

bool Solver_t::greedyPlan(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                          std::vector<Step>& steps)
{
    if (!target)
        return false;
    // The greedy plan's effort stays linear in the domain: past this, the conflicts are left to the search.
    m_greedyWork = 0;
    m_greedyLimit = 1000 + 8 * static_cast<std::uint64_t>(m_cands.size());
    if (action != actionInstall)
    {
        bool ok = true;
        for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd && ok; ++k)
        {
            ok = greedyRemove(m_matchFlat[k], steps, 0);
        }
        return ok && greedyGoal(action, steps);
    }
    // Each candidate of the target in turn: the best goal score wins, then the shorter plan, then set order.
    std::int64_t bestScore = noScore;
    std::size_t bestSteps = 0;
    std::int64_t bestCandidate = -1;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
    {
        const std::uint32_t y = m_matchFlat[k];
        if (m_member[y])
            continue;
        steps.clear();
        if (greedyInstall(y, source, steps, 0) && greedyGoal(action, steps))
        {
            std::sort(m_touched.begin(), m_touched.end());
            m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
            const std::int64_t score = workScore();
            if (score < bestScore || (score == bestScore && steps.size() < bestSteps))
            {
                bestScore = score;
                bestSteps = steps.size();
                bestCandidate = y;
            }
        }
        unloadWork();
        std::fill(m_busy.begin(), m_busy.end(), 0);
    }
    steps.clear();
    if (bestCandidate < 0)
        return false;
    return greedyInstall(static_cast<std::uint32_t>(bestCandidate), source, steps, 0);
}

bool Solver_t::solveDropUnneeded(std::vector<Step>& steps, bool& decided)
{
    decided = false;
    const std::size_t n = m_cands.size();
    std::vector<std::uint8_t> keep(n, 0);
    std::vector<std::uint32_t> stack;
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
        {
            decided = true; // a required name that nothing offers: no valid state
            return false;
        }
        std::uint32_t present = 0;
        std::uint32_t which = 0;
        for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end; ++i)
        {
            if (m_inStart[i])
            {
                ++present;
                which = i;
            }
        }
        if (present == 0)
        {
            decided = true; // removals never bring a missing name back
            return false;
        }
        if (present > 1)
            return false; // which version stays is a real choice: search
        if (!keep[which])
        {
            keep[which] = 1;
            stack.push_back(which);
        }
    }
    // Everything the kept packages require (every present version a requirement matches).
    while (!stack.empty())
    {
        const std::uint32_t d = stack.back();
        stack.pop_back();
        for (std::uint32_t r = m_cands[d].reqBegin; r < m_cands[d].reqEnd; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
            {
                const std::uint32_t m = m_matchFlat[k];
                if (m_inStart[m] && !keep[m])
                {
                    keep[m] = 1;
                    stack.push_back(m);
                }
            }
        }
    }

    // Remove the rest, dependents first; among the removable ones the lowest weight first (the highest
    // score), then set order. A cycle of unneeded packages is broken at its best member.
    std::vector<std::uint32_t> pending(n, 0);
    std::size_t toRemove = 0;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        if (!m_inStart[x] || keep[x])
            continue;
        ++toRemove;
        for (std::uint32_t k = m_cands[x].byBegin; k < m_cands[x].byEnd; ++k)
        {
            if (m_inStart[m_requiredByFlat[k]])
                ++pending[x];
        }
    }
    decided = true;
    if (toRemove == 0)
        return false;

    using Key = std::pair<std::int32_t, std::uint32_t>; // (-exponent, position): smallest first
    std::set<Key> ready;
    std::set<Key> remaining;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        if (!m_inStart[x] || keep[x])
            continue;
        const Key key{-m_cands[x].exponent, x};
        remaining.insert(key);
        if (pending[x] == 0)
            ready.insert(key);
    }
    std::int64_t score = m_startScore;
    while (!remaining.empty())
    {
        const Key key = ready.empty() ? *remaining.begin() : *ready.begin();
        const std::uint32_t x = key.second;
        ready.erase(key);
        remaining.erase(key);
        setMember(x, false);
        score -= m_cands[x].exponent;
        steps.push_back(Step{actionUninstall, x});
        ++m_stats.processedActions;
        ++m_stats.processedStates;
        dumpWork(score);
        for (std::uint32_t r = m_cands[x].reqBegin; r < m_cands[x].reqEnd; ++r)
        {
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
            {
                const std::uint32_t m = m_matchFlat[k];
                if (!m_inStart[m] || keep[m] || !m_member[m] || pending[m] == 0)
                    continue;
                if (--pending[m] == 0)
                    ready.insert(Key{-m_cands[m].exponent, m});
            }
        }
    }
    m_stats.generatedActions = m_stats.processedActions;
    m_stats.direct = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Targets no search can reach

// True when no state the search can reach holds a target match and every required name. Such a state
// keeps what the search keeps: a package it installs had its requirements met and no conflict with what
// was present, and its name no other version; a package goes only when nothing present requires it, or
// for a newer version that every present dependent accepts. So a present package has its requirements
// met unless it is a starting one that lacked them from the start, no two present packages conflict
// unless both are starting ones, and a name holds one version unless the starting state held several.
// The goal's names and versions are narrowed from there until a name that must be present has no version
// left. A version goes when one of its requirements has no possible version left that it does not
// conflict with; a name must be present when it is the target's, a required one, or required by every
// possible version of a name that must be; it then keeps only the versions those requirements accept,
// and everything conflicting with its only version goes.
bool Solver_t::targetImpossible() const
{
    if (m_targetMatchBegin == m_targetMatchEnd)
        return false;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
    {
        if (m_inStart[m_matchFlat[k]])
            return false;
    }
    const std::size_t n = m_cands.size();
    const std::size_t groups = m_groups.size();
    // Starting packages whose requirements the starting state does not meet, names it holds twice.
    std::vector<std::uint8_t> broken(n, 0);
    std::vector<std::uint8_t> startVersions(groups, 0);
    for (std::uint32_t c = 0; c < n; ++c)
    {
        if (!m_inStart[c])
            continue;
        if (startVersions[m_cands[c].group] < 2)
            ++startVersions[m_cands[c].group];
        for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd && !broken[c]; ++r)
        {
            bool met = false;
            for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end && !met; ++k)
            {
                met = m_inStart[m_matchFlat[k]] != 0;
            }
            broken[c] = met ? 0 : 1;
        }
    }
    std::vector<std::uint8_t> possible(n, 1);
    std::vector<std::uint8_t> must(groups, 0);
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
            return true;
        must[g] = 1;
    }
    const std::uint32_t targetGroup = m_cands[m_matchFlat[m_targetMatchBegin]].group;
    must[targetGroup] = 1;
    for (std::uint32_t i = m_groups[targetGroup].begin; i < m_groups[targetGroup].end; ++i)
        possible[i] = 0;
    for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
        possible[m_matchFlat[k]] = 1;

    auto conflicts = [this](std::uint32_t c, std::uint32_t m)
    {
        if (m_inStart[c] && m_inStart[m])
            return false;
        const std::uint32_t* b = m_conflictFlat.data() + m_cands[c].conflictBegin;
        const std::uint32_t* e = m_conflictFlat.data() + m_cands[c].conflictEnd;
        return std::find(b, e, m) != e;
    };
    // Per name of a must-be-present name's requirements: how many possible versions require it, and the
    // versions any of them accepts.
    std::vector<std::uint32_t> needCount(groups, 0);
    std::vector<std::uint32_t> needStamp(groups, 0);
    std::vector<std::uint32_t> acceptStamp(n, 0);
    std::vector<std::uint32_t> needGroups;
    std::uint32_t stamp = 0;
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (std::uint32_t c = 0; c < n; ++c)
        {
            if (!possible[c] || broken[c])
                continue;
            for (std::uint32_t r = m_cands[c].reqBegin; r < m_cands[c].reqEnd; ++r)
            {
                bool any = false;
                for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end && !any; ++k)
                {
                    const std::uint32_t m = m_matchFlat[k];
                    any = possible[m] && !conflicts(c, m);
                }
                if (!any)
                {
                    possible[c] = 0;
                    changed = true;
                    break;
                }
            }
        }
        for (std::uint32_t g = 0; g < groups; ++g)
        {
            if (!must[g])
                continue;
            ++stamp;
            std::uint32_t versions = 0;
            std::uint32_t only = 0;
            needGroups.clear();
            bool free = false; // a version that may stay without its requirements
            for (std::uint32_t v = m_groups[g].begin; v < m_groups[g].end; ++v)
            {
                if (!possible[v])
                    continue;
                ++versions;
                only = v;
                free = free || broken[v];
                // Each name v requires counts once for v; a version accepted by any requirement of v on it.
                for (std::uint32_t r = m_cands[v].reqBegin; r < m_cands[v].reqEnd; ++r)
                {
                    if (m_reqs[r].begin == m_reqs[r].end)
                        continue;
                    const std::uint32_t h = m_cands[m_matchFlat[m_reqs[r].begin]].group;
                    if (needStamp[h] != stamp)
                    {
                        needStamp[h] = stamp;
                        needCount[h] = 0;
                        needGroups.push_back(h);
                    }
                    bool counted = false;
                    for (std::uint32_t q = m_cands[v].reqBegin; q < r && !counted; ++q)
                    {
                        counted = m_reqs[q].begin != m_reqs[q].end &&
                                  m_cands[m_matchFlat[m_reqs[q].begin]].group == h;
                    }
                    if (!counted)
                        ++needCount[h];
                }
            }
            if (versions == 0)
                return true;
            for (std::uint32_t h : needGroups)
            {
                if (free || needCount[h] != versions)
                    continue;
                // Every possible version of g requires h: h must be present, in a version one of them
                // accepts. (With several requirements of one version on h the union is wider than needed:
                // still sound.)
                for (std::uint32_t v = m_groups[g].begin; v < m_groups[g].end; ++v)
                {
                    if (!possible[v])
                        continue;
                    for (std::uint32_t r = m_cands[v].reqBegin; r < m_cands[v].reqEnd; ++r)
                    {
                        for (std::uint32_t k = m_reqs[r].begin; k < m_reqs[r].end; ++k)
                        {
                            acceptStamp[m_matchFlat[k]] = stamp;
                        }
                    }
                }
                if (!must[h])
                {
                    must[h] = 1;
                    changed = true;
                }
                for (std::uint32_t i = m_groups[h].begin; i < m_groups[h].end; ++i)
                {
                    if (m_inStart[i] && startVersions[h] > 1)
                        continue; // may stay beside an accepted one
                    if (possible[i] && acceptStamp[i] != stamp)
                    {
                        possible[i] = 0;
                        changed = true;
                    }
                }
            }
            if (versions == 1)
            {
                for (std::uint32_t k = m_cands[only].conflictBegin; k < m_cands[only].conflictEnd; ++k)
                {
                    const std::uint32_t y = m_conflictFlat[k];
                    if (possible[y] && !(m_inStart[y] && m_inStart[only]))
                    {
                        possible[y] = 0;
                        changed = true;
                    }
                }
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The search

bool Solver_t::solveFast(ISolverSource_t& source, const PackageReference_t* target, std::int32_t action,
                         std::vector<Step>& steps, std::int32_t& resultState)
{
    static const char* const fn = "TrmSetup::Solver_t::solveFast";
    const std::size_t n = m_cands.size();
    m_inSearched.assign(n, 0);
    m_searched.clear();
    m_busy.assign(n, 0);
    resultState = -1;

    if (!target)
    {
        for (std::uint32_t c = 0; c < n; ++c)
        {
            m_inSearched[c] = 1;
            m_searched.push_back(c);
        }
    }
    else
    {
        for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd; ++k)
            addSearched(m_matchFlat[k]);
    }
    if (ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelInfo))
    {
        LineFormat fmt;
        if (target)
        {
            fmt.setPatternChar("Generating install plan for %1 (action: %2)");
            fmt.setArg(target->toString());
        }
        else
        {
            fmt.setPatternChar("Generating install plan for all packages (action: %1)");
        }
        fmt.setArgChar(actionText(action));
        writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
    }

    // Drop-unneeded: what stays is the requirement closure of the required names.
    if (!m_plainSearch && !target && action == actionUninstall)
    {
        bool decided = false;
        const bool found = solveDropUnneeded(steps, decided);
        if (decided)
        {
            m_stats.wideDomain = n;
            m_stats.searchedDomain = m_searched.size();
            dumpStats();
            return found;
        }
        unloadWork();
        steps.clear();
        m_stats = Stats{};
    }

    // A greedy plan first: when the search cannot beat it, it is the plan.
    std::int64_t best = noScore;
    std::vector<Step> greedySteps;
    if (!m_plainSearch && target && greedyPlan(source, target, action, greedySteps))
    {
        std::sort(m_touched.begin(), m_touched.end());
        m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
        best = workScore();
        m_stats.greedy = true;
    }
    else
    {
        greedySteps.clear();
    }
    if (!m_plainSearch && target && action == actionInstall && !m_stats.greedy)
    {
        unloadWork();
        std::fill(m_busy.begin(), m_busy.end(), 0);
        if (targetImpossible())
        {
            m_stats.impossible = true;
            m_stats.wideDomain = n;
            m_stats.searchedDomain = m_searched.size();
            dumpStats();
            return false;
        }
    }
    std::vector<std::uint32_t> greedyTouched;
    std::vector<std::uint8_t> greedyMember;
    if (m_stats.greedy)
    {
        greedyTouched = m_touched;
        for (std::uint32_t c : greedyTouched)
            greedyMember.push_back(m_member[c]);
    }
    unloadWork();
    std::fill(m_busy.begin(), m_busy.end(), 0);

    // Improving on a greedy plan is worth a bounded effort only.
    const std::uint64_t budget =
        m_stats.greedy ? std::min<std::uint64_t>(m_stateBudget, refineBudget) : m_stateBudget;
    std::int64_t resultSize = 0;
    generateChanges(0, action);
    // The working copy stays on the last state loaded (its changes up to loadedMark); a change's own
    // edits are undone after it, so the next change from the same state needs no loading.
    std::int32_t loaded = 0;
    std::size_t loadedMark = 0;
    const auto undoChange = [this, &loadedMark]()
    {
        for (std::size_t i = m_touched.size(); i > loadedMark; --i)
            m_member[m_touched[i - 1]] ^= 1;
        m_touched.resize(loadedMark);
    };
    while (m_queue.hasItems())
    {
        ++m_stats.processedActions;
        const StateChange_t change = m_queue.output();
        if (best != noScore && change.score >= best)
            break;
        if (change.from != loaded)
        {
            unloadWork();
            loadWork(static_cast<std::uint32_t>(change.from));
            loaded = change.from;
            loadedMark = m_touched.size();
        }
        bool ok = false;
        if (change.kind == actionInstall)
        {
            ok = applyInstall(change, source);
        }
        else if (change.kind == actionUninstall)
        {
            ok = m_member[change.candidate] && applyRemove(static_cast<std::uint32_t>(change.candidate),
                                                           static_cast<std::uint32_t>(change.from));
        }
        if (!ok)
        {
            undoChange();
            continue;
        }
        const std::int32_t state = insertState(change);
        if (state < 0)
        {
            undoChange();
            continue;
        }
        ++m_stats.processedStates;
        dumpWork(change.score);
        if (target)
        {
            bool matched = false;
            for (std::int32_t k = m_targetMatchBegin; k < m_targetMatchEnd && !matched; ++k)
                matched = m_member[m_matchFlat[k]] != 0;
            if (matched == (action == actionInstall) && isValidWork())
            {
                const std::int64_t s = m_states[state].score;
                if (s < best)
                {
                    best = s;
                    resultState = state;
                }
            }
        }
        else
        {
            const std::int64_t size = m_states[state].size;
            if (resultState < 0 || (action == actionInstall && size > resultSize) ||
                (action != actionInstall && size < resultSize))
            {
                if (isValidWork())
                {
                    resultState = state;
                    resultSize = size;
                }
            }
        }
        generateChanges(static_cast<std::uint32_t>(state), action);
        undoChange();
        if (m_states.size() > budget || m_queue.getCount() > 32 * budget)
        {
            if (resultState < 0 && !m_stats.greedy)
            {
                m_stats.generatedActions = m_queue.getCount() + m_stats.processedActions;
                throw SolverLimitException_t(CodeLocation{fn, __LINE__, fn}, m_states.size());
            }
            m_stats.budgetHit = true;
            break;
        }
    }
    unloadWork();
    m_stats.generatedActions = m_queue.getCount() + m_stats.processedActions;
    m_stats.wideDomain = n;
    m_stats.searchedDomain = m_searched.size();
    dumpStats();

    if (resultState >= 0)
    {
        m_stats.greedy = false;
        std::vector<Step> reversed;
        for (std::int32_t s = resultState; s >= 0;)
        {
            const StateChange_t& change = m_states[s].change;
            if (change.candidate < 0)
                break;
            reversed.push_back(Step{change.kind, static_cast<std::uint32_t>(change.candidate)});
            s = change.from;
        }
        steps.assign(reversed.rbegin(), reversed.rend());
        loadWork(static_cast<std::uint32_t>(resultState));
        return true;
    }
    if (m_stats.greedy)
    {
        steps = greedySteps;
        for (std::size_t i = 0; i < greedyTouched.size(); ++i)
            setMember(greedyTouched[i], greedyMember[i] != 0);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Plans

bool Solver_t::createInstallPlan(const PackageReference_t& target, Solver_t& solver, ISolverSource_t& source,
                                 Plan& plan, std::int32_t action)
{
    // Nothing to do when the state already is what the target asks and it is valid.
    bool matched = false;
    for (auto it = plan.state.getFwIter(); it.hasItems() && !matched;)
        matched = target.match(*it.getNext().id);
    if (matched == (action == actionInstall))
    {
        NameSet_t present;
        for (auto it = plan.state.getFwIter(); it.hasItems();)
            present.insert(it.getNext().id->name);
        std::uint32_t requiredPresent = 0;
        const NameSet_t& required = solver.m_requiredNames;
        for (auto it = required.getFwIter(); it.hasItems();)
        {
            if (present.find(it.getNext()))
                ++requiredPresent;
        }
        if (requiredPresent == required.getCount())
            return true;
    }

    const bool offered = !solver.candidatesOf(target, source).empty();
    if (!offered)
    {
        static const char* const fn = "TrmSetup::Solver_t::createInstallPlan";
        throw SolverPackageNotFoundException_t(CodeLocation{fn, __LINE__, fn}, target);
    }
    return createPlan(solver, source, plan, &target, action);
}

bool Solver_t::createPlan(Solver_t& solver, ISolverSource_t& source, Plan& plan,
                          const PackageReference_t* target, std::int32_t action)
{
    Solver_t& s = solver;
    s.m_states.clear();
    s.m_stateTable.assign(64, StateSlot{});
    s.m_queue.clear();
    s.m_stats = Stats{};
    s.m_touched.clear();

    s.buildDomain(target, source, plan.state);
    s.buildRequiredBy(source);

    // The starting state, the target's matches and the groups of the required names.
    const std::size_t n = s.m_cands.size();
    s.m_inStart.assign(n, 0);
    s.m_startScore = 0;
    s.m_startSize = 0;
    for (auto it = plan.state.getFwIter(); it.hasItems();)
    {
        const std::int32_t c = s.positionOf(*it.getNext().id);
        if (c < 0 || s.m_inStart[c])
            continue;
        s.m_inStart[c] = 1;
        s.m_startScore += s.m_cands[c].exponent;
        ++s.m_startSize;
    }
    s.m_member = s.m_inStart;
    s.m_targetMatchBegin = s.m_targetMatchEnd = static_cast<std::int32_t>(s.m_matchFlat.size());
    if (target)
    {
        s.matchInto(*target, s.m_matchFlat);
        s.m_targetMatchEnd = static_cast<std::int32_t>(s.m_matchFlat.size());
    }
    s.m_requiredGroups.clear();
    for (auto it = s.m_requiredNames.getFwIter(); it.hasItems();)
        s.m_requiredGroups.push_back(s.groupOf(it.getNext()));

    State start;
    start.score = s.m_startScore;
    start.size = s.m_startSize;
    start.change.sequence = ++s.m_sequence;
    s.m_states.push_back(start);
    s.indexState(mixHash(0xCBF29CE484222325ull, 0xFFFFFFFFull), 0); // the empty difference

    std::vector<Step> steps;
    std::int32_t resultState = -1;
    bool found = false;
    try
    {
        found = s.solveFast(source, target, action, steps, resultState);
    }
    catch (...)
    {
        s.unloadWork();
        throw;
    }
    if (!found)
    {
        s.unloadWork();
        return false;
    }

    for (const Step& step : steps)
    {
        ActionItemSt_t item;
        item.action = step.kind;
        item.package = *s.m_cands[step.candidate].id;
        plan.steps.add(item);
    }
    PackageIDRefSet_t reached;
    for (std::uint32_t c = 0; c < n; ++c)
    {
        if (s.m_member[c])
            reached.insert(PackageIDRef_t(s.m_cands[c].id, s.m_cands[c].weight));
    }
    s.unloadWork();
    plan.state.swap(reached);
    return true;
}

} // namespace TrmSetup
