#include "setup/packages/SolverPart.h"

#include <algorithm>

#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"

namespace TrmSetup
{

namespace
{

constexpr std::uint32_t noHeld = SolverWideIndex::none;
// From this many present packages on, the walks are long enough for the kept lists of present requirers to
// pay for their upkeep.
constexpr std::size_t keepRequirersFrom = 256;

} // namespace

void SolverPart::find(SolverWideIndex& wide, const PackageIDRefSet_t& state, const PackageIDRefSet_t& seed,
                      const std::vector<PackageIDRef_t>& candidates, Reach how, ISolverSource_t& source,
                      std::vector<SolverWideIndex::Kept>& kept, bool raiseMissing)
{
    m_wide = &wide;
    m_source = &source;
    m_holding = how != Reach::everything;
    m_logged = SolverLog::domainLogged();
    m_marks.clear();
    m_keptAs.clear();
    m_heldHead.clear();
    m_released.clear();
    m_held.clear();
    m_work.clear();
    m_order.clear();
    m_startAt.clear();
    m_startWeights.clear();
    m_candidateAt.clear();
    m_inWay.clear();
    m_installable.clear();
    m_installableAt.clear();
    m_installedAt.clear();
    m_tick = 0;
    std::vector<std::uint32_t>& first = m_first;
    first.clear();
    wide.beginState();
    for (auto it = state.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        const std::uint32_t m = wide.joinStateMember(member, source);
        grow();
        m_stateIndex[m] = static_cast<std::uint32_t>(m_startAt.size());
        m_startAt.push_back(m);
        m_startWeights.push_back(member.weight);
        m_marks[m] |= inStart;
        reach(m, member.weight, member.id);
        first.push_back(m);
    }
    wide.endState();
    std::vector<std::uint32_t>& extra = m_extra;
    extra.clear();
    // A seed that is the state itself adds nothing.
    for (auto it = seed.getFwIter(); &seed != &state && it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        const std::uint32_t m = wide.joinSeedMember(member, source);
        grow();
        if (has(m, inStart))
            continue;
        reach(m, member.weight, member.id);
        first.push_back(m);
        extra.push_back(m);
    }
    for (const PackageIDRef_t& candidate : candidates)
    {
        const std::uint32_t m = wide.join(candidate, source);
        grow();
        m_candidateAt.push_back(m);
        reach(m, candidate.weight, nullptr);
        first.push_back(m);
    }
    if (raiseMissing)
        checkMissing(first);
    for (std::uint32_t m : m_candidateAt)
        has(m, inStart) ? takeUp(m) : mayInstall(m);
    for (std::uint32_t m : extra)
        mayInstall(m);
    if (how == Reach::everything)
    {
        for (std::uint32_t m : m_startAt)
            takeUp(m);
    }
    unmet();
    while (!m_work.empty())
    {
        const auto [task, m] = m_work.back();
        m_work.pop_back();
        if (task == Task::install)
            install(m);
        else if (task == Task::remove)
            dependents(m);
        if (task != Task::install)
            releaseHeld(m);
    }
    if (raiseMissing)
        checkMissing(m_installable);
    kept.clear();
    kept.reserve(m_order.size());
    for (std::uint32_t m : m_order)
        kept.push_back(SolverWideIndex::Kept{m, m_keptAs[m]});
}

void SolverPart::grow()
{
    const std::size_t n = m_wide->size();
    if (m_marks.size() < n)
    {
        m_marks.resize(n, 0);
        m_keptAs.resize(n);
        m_heldHead.resize(n, noHeld);
        m_installableAt.resize(n, 0);
        m_installedAt.resize(n, 0);
        m_stateIndex.resize(n, 0);
    }
    if (m_released.size() < m_wide->reqCount())
        m_released.resize(m_wide->reqCount(), 0);
}

// A member reached first keeps the identity that brought it (the state's own, else the member's); a
// smaller weight reported later lowers it.
void SolverPart::reach(std::uint32_t m, double weight, const PackageID_t* startId)
{
    if (!has(m, reached))
    {
        m_marks[m] |= reached;
        m_order.push_back(m);
        m_keptAs[m] = PackageIDRef_t(startId ? startId : &m_wide->idOf(m), weight);
        if (m_logged && !startId)
            SolverLog::domainMember(m_keptAs[m], false);
    }
    else if (weight < m_keptAs[m].weight)
    {
        m_keptAs[m] = PackageIDRef_t(&m_wide->idOf(m), weight);
        if (m_logged)
            SolverLog::domainMember(m_keptAs[m], true);
    }
}

void SolverPart::mayInstall(std::uint32_t m)
{
    if (has(m, canInstall))
        return;
    m_marks[m] |= canInstall;
    m_installableAt[m] = ++m_tick;
    m_installable.push_back(m);
    m_work.emplace_back(Task::install, m);
}

void SolverPart::takeUp(std::uint32_t m)
{
    mayInstall(m);
    if (has(m, canRemove))
        return;
    m_marks[m] |= canRemove;
    m_work.emplace_back(Task::remove, m);
}

void SolverPart::mayGo(std::uint32_t m)
{
    mayInstall(m);
    if (has(m, canGo))
        return;
    m_marks[m] |= canGo;
    m_work.emplace_back(Task::gone, m);
}

// What installing x touches: the other versions of its name, present packages it conflicts with or
// replaces, present packages that depend on it (once in, it may go again; a present package that may be
// removed has its removal walk them), and its requirements.
void SolverPart::install(std::uint32_t x)
{
    m_installedAt[x] = ++m_tick;
    versions(x);
    for (std::uint32_t y : m_wide->partners(x))
    {
        if (has(y, inStart))
        {
            standsInWay(y, x, InWay::Why::conflict);
            takeUp(y);
        }
    }
    replaced(x);
    if (!has(x, canRemove))
        dependents(x);
    requirements(x);
}

// A newer version present stands in the way; an older one goes inside the install, unless a present
// dependent holds on to it. Versions that are neither present nor installable are never present. Of two
// versions that differ, the one installed later looks at the pinning dependents of the pair only when the
// other's install came before it was present or installable (they are then the same dependents).
void SolverPart::versions(std::uint32_t x)
{
    const std::uint32_t xSince = has(x, inStart) ? 0 : m_installableAt[x];
    const SolverPositions& named = m_wide->membersOf(m_wide->nameOf(x));
    for (std::size_t i = 0; i < named.size(); ++i)
    {
        const std::uint32_t v = named[i];
        if (v == x || !has(v, inStart | canInstall))
            continue;
        const bool seen = m_installedAt[v] > xSince;
        if (m_wide->newerThan(v, x))
        {
            if (has(v, inStart))
                takeUp(v);
            if (!seen)
                pinnedBy(x, v);
        }
        else
        {
            if (has(v, inStart))
                mayGo(v);
            if (!seen || !m_wide->newerThan(x, v))
                pinnedBy(v, x);
        }
    }
}

// Most of what the wide index says requires a member belongs to packages that are not present. A solver
// that plans again from nearly the same state asks for the present ones over and over: they are kept.
template <class Each> void SolverPart::forPresentRequirers(std::uint32_t m, Each each)
{
    const auto readList = [this, m](auto take)
    {
        for (std::uint32_t r : m_wide->matchedBy(m))
        {
            if (has(m_wide->ownerOf(r), inStart))
                take(r);
        }
    };
    if (!m_keepRequirers)
    {
        readList(each);
        return;
    }
    if (m_requirersOf.size() <= m)
        m_requirersOf.resize(m_wide->size());
    RequirersOf& list = m_requirersOf[m];
    if (list.stamp != m_requirersGeneration)
    {
        if (m_requirers.size() > 8 * m_wide->size() + 4096)
        {
            // Mostly lists gone stale: all are made again.
            m_requirers.clear();
            ++m_requirersGeneration;
        }
        list.at = static_cast<std::uint32_t>(m_requirers.size());
        readList([this](std::uint32_t r) { m_requirers.push_back(r); });
        list.count = static_cast<std::uint32_t>(m_requirers.size()) - list.at;
        list.stamp = m_requirersGeneration;
    }
    // each only marks and queues: the lists stay where they are meanwhile.
    const std::uint32_t* first = m_requirers.data() + list.at;
    std::for_each(first, first + list.count, each);
}

// The present dependents that accept the older version and not the newer stand in the newer's way.
void SolverPart::pinnedBy(std::uint32_t older, std::uint32_t newer)
{
    forPresentRequirers(older,
                        [this, newer](std::uint32_t r)
                        {
                            const std::uint32_t d = m_wide->ownerOf(r);
                            if (!m_wide->matchesMember(r, newer))
                            {
                                standsInWay(d, newer, InWay::Why::pin);
                                takeUp(d);
                            }
                        });
}

void SolverPart::standsInWay(std::uint32_t m, std::uint32_t against, InWay::Why why)
{
    const InWay reason{m, against, why};
    if (!m_inWay.empty() && m_inWay.back().member == m && m_inWay.back().against == against &&
        m_inWay.back().why == why)
        return;
    m_inWay.push_back(reason);
    if (has(m, standing))
        return;
    m_marks[m] |= standing;
    if (has(m, canRemove))
        m_work.emplace_back(Task::remove, m); // its dependents were walked before it was in the way
}

void SolverPart::forgetRequirers(std::uint32_t owner)
{
    if (m_requirersOf.empty())
        return; // no list was kept yet
    for (std::uint32_t r = m_wide->reqBegin(owner); r < m_wide->reqEnd(owner); ++r)
    {
        for (std::uint32_t x : m_wide->matches(r))
        {
            if (x < m_requirersOf.size())
                m_requirersOf[x].stamp = 0;
        }
    }
}

void SolverPart::replaced(std::uint32_t x)
{
    const std::vector<std::uint32_t>& names = m_wide->replacedNames(x, *m_source);
    if (names.empty())
        return; // most packages replace nothing: their list is not read
    const ISolverSource_t::RefList& replaces = m_wide->replacesOf(x, *m_source);
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const std::uint32_t n = names[i];
        if (n == SolverWideIndex::none)
            continue;
        for (std::uint32_t v : m_wide->membersOf(n))
        {
            if (has(v, inStart) && replaces[i].matchVersion(m_wide->idOf(v)))
                takeUp(v);
        }
    }
}

// The present packages that require x: a removal of x waits for them. Those of a package in the way go
// with it, so they are in the way too.
void SolverPart::dependents(std::uint32_t x)
{
    forPresentRequirers(x,
                        [this, x](std::uint32_t r)
                        {
                            const std::uint32_t d = m_wide->ownerOf(r);
                            if (has(x, standing))
                                standsInWay(d, x, InWay::Why::need);
                            if (!has(d, canRemove))
                                takeUp(d);
                        });
}

// A requirement that a present package meets which always stays is met whatever the plan does: its
// other candidates cannot come in for it. It is followed when the last such package may go.
void SolverPart::requirements(std::uint32_t x)
{
    const std::uint32_t end = m_wide->reqEnd(x);
    for (std::uint32_t r = m_wide->reqBegin(x); r < end; ++r)
    {
        bool held = false;
        if (m_holding)
        {
            for (std::uint32_t h : m_wide->matches(r))
            {
                if (!stays(h))
                    continue;
                held = true;
                m_held.push_back(Held{r, m_heldHead[h]});
                m_heldHead[h] = static_cast<std::uint32_t>(m_held.size() - 1);
            }
        }
        if (!held)
            release(r);
    }
}

void SolverPart::release(std::uint32_t r)
{
    if (m_released[r])
        return;
    m_released[r] = 1;
    m_wide->loadReports(r, *m_source);
    grow();
    const std::uint32_t end = m_wide->reportsEnd(r);
    for (std::uint32_t k = m_wide->reportsBegin(r); k < end; ++k)
    {
        const SolverWideIndex::Report report = m_wide->report(k);
        reach(report.position, report.weight, nullptr);
        mayInstall(report.position);
    }
}

// A requirement of a present package that nothing present meets: the plan may mend it when a present
// version of the name it asks for may go, so its candidates come in then.
void SolverPart::unmet()
{
    unmetOfState();
    for (std::uint32_t r : m_unmet)
    {
        for (std::uint32_t h : m_wide->membersOf(m_wide->reqName(r)))
        {
            if (!has(h, inStart))
                continue;
            if (!stays(h))
            {
                release(r);
                break;
            }
            m_held.push_back(Held{r, m_heldHead[h]});
            m_heldHead[h] = static_cast<std::uint32_t>(m_held.size() - 1);
        }
    }
}

bool SolverPart::unmetInStart(std::uint32_t r) const
{
    const SolverPositions& matches = m_wide->matches(r);
    return std::none_of(matches.begin(), matches.end(), [this](std::uint32_t h) { return has(h, inStart); });
}

// A requirement met in the last state is unmet now only when a member that met it went; one unmet then is
// met now only when a member that meets it came; a member that came brings its own requirements.
void SolverPart::unmetOfState()
{
    const bool fresh = m_lastEpoch != m_wide->epoch();
    if (fresh)
    {
        // Positions of another epoch: every member of the state comes anew.
        m_lastEpoch = m_wide->epoch();
        m_lastStart.clear();
        m_unmet.clear();
        m_inLast.assign(m_wide->size(), 0);
        m_requirers.clear();
        ++m_requirersGeneration;
    }
    m_keepRequirers = !fresh && m_startAt.size() >= keepRequirersFrom;
    m_inLast.resize(m_wide->size(), 0);
    m_recheck.assign(m_unmet.begin(), m_unmet.end());
    for (std::uint32_t m : m_lastStart)
    {
        if (has(m, inStart))
            continue;
        m_recheck.insert(m_recheck.end(), m_wide->matchedBy(m).begin(), m_wide->matchedBy(m).end());
        forgetRequirers(m);
    }
    for (std::uint32_t m : m_startAt)
    {
        if (m_inLast[m])
            continue;
        if (!fresh)
            forgetRequirers(m);
        for (std::uint32_t r = m_wide->reqBegin(m); r < m_wide->reqEnd(m); ++r)
            m_recheck.push_back(r);
        m_recheck.insert(m_recheck.end(), m_wide->matchedBy(m).begin(), m_wide->matchedBy(m).end());
    }
    m_unmet.clear();
    for (std::uint32_t r : m_recheck)
    {
        if (has(m_wide->ownerOf(r), inStart) && unmetInStart(r))
            m_unmet.push_back(r);
    }
    const auto inStateOrder = [this](std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t x = m_stateIndex[m_wide->ownerOf(a)];
        const std::uint32_t y = m_stateIndex[m_wide->ownerOf(b)];
        return x != y ? x < y : a < b;
    };
    std::sort(m_unmet.begin(), m_unmet.end(), inStateOrder);
    m_unmet.erase(std::unique(m_unmet.begin(), m_unmet.end()), m_unmet.end());
    for (std::uint32_t m : m_lastStart)
        m_inLast[m] = 0;
    for (std::uint32_t m : m_startAt)
        m_inLast[m] = 1;
    m_lastStart = m_startAt;
}

void SolverPart::releaseHeld(std::uint32_t holder)
{
    for (std::uint32_t i = m_heldHead[holder]; i != noHeld; i = m_held[i].next)
    {
        const std::uint32_t r = m_held[i].req;
        if (m_released[r])
            continue;
        const SolverPositions& matches = m_wide->matches(r);
        if (std::none_of(matches.begin(), matches.end(), [this](std::uint32_t h) { return stays(h); }))
            release(r);
    }
    m_heldHead[holder] = noHeld;
}

// The first member in set order that requires what no source offers.
void SolverPart::checkMissing(const std::vector<std::uint32_t>& members)
{
    std::uint32_t first = SolverWideIndex::none;
    std::uint32_t req = SolverWideIndex::none;
    for (std::uint32_t m : members)
    {
        const std::uint32_t r = m_wide->missing(m, *m_source);
        if (r == SolverWideIndex::none)
            continue;
        if (first == SolverWideIndex::none ||
            PackageIDRefOrder::compare(PackageIDRef_t(&m_wide->idOf(m), 0.0),
                                       PackageIDRef_t(&m_wide->idOf(first), 0.0)) < 0)
        {
            first = m;
            req = r;
        }
    }
    if (first != SolverWideIndex::none)
    {
        static const char* const fn = "TrmSetup::Solver_t::extendDomain";
        throw SolverPackageNotFoundException_t(CORVANE_LOC(fn), m_wide->refOf(req));
    }
}

} // namespace TrmSetup
