/*
 * Works in two passes that both insert into the caller's set and never remove from it, so the
 * caller can compare counts to see whether anything was gained. The first follows the working
 * copy's state, the second the part's list of packages in the way, testing each newer version
 * through fitsAgainst. The states must still be loaded with the plan just made when widen runs.
 */
#include "setup/packages/SolverWider.h"

#include <algorithm>

#include "setup/packages/Versions.h"

namespace TrmSetup
{

void SolverWider::widen(const SolverIndex& index, const SolverStates& states, const SolverWideIndex& wide,
                        const SolverPart& part, SolverSourceCache& answers, ISolverSource_t& source,
                        bool found, PackageIDRefSet_t& wider)
{
    const auto versionsOf = [&](const Corvane::String& name) -> const std::vector<PackageIDRef_t>&
    {
        return answers.candidatesOf(
            PackageReference_t(name, PackageReference_t::relGreaterEq, Corvane::String()), source);
    };
    // Without a plan the working copy holds no result to compare, so this pass is skipped and the
    // reasons below alone add versions.
    for (std::uint32_t g = 0; found && g < index.groupCount(); ++g)
    {
        if (!states.takenAway(g))
            continue;
        for (const PackageIDRef_t& candidate : versionsOf(index.cand(index.group(g).begin).id->name))
            wider.insert(candidate);
    }
    m_reasons = part.inWay();
    // Brings the reasons of one name together, so that i to j spans one name below; being stable,
    // it leaves the part's order within a name.
    std::stable_sort(m_reasons.begin(), m_reasons.end(),
                     [&wide](const SolverPart::InWay& a, const SolverPart::InWay& b)
                     { return wide.nameOf(a.member) < wide.nameOf(b.member); });
    for (std::size_t i = 0, j = 0; i < m_reasons.size(); i = j)
    {
        const std::uint32_t name = wide.nameOf(m_reasons[i].member);
        while (j < m_reasons.size() && wide.nameOf(m_reasons[j].member) == name)
            ++j;
        const PackageID_t& installed = wide.idOf(m_reasons[i].member);
        for (const PackageIDRef_t& candidate : versionsOf(installed.name))
        {
            // With 1.2 installed, 1.1 and 1.2 are passed over and 1.3 goes on to the test.
            if (compareVersions(candidate.id->version, installed.version) <= 0)
                continue;
            for (std::size_t k = i; k < j; ++k)
            {
                if (fitsAgainst(*candidate.id, wide.idOf(m_reasons[k].against), m_reasons[k].why, answers,
                                source))
                {
                    // One reason gone is enough, even if others of the name still hold: the next
                    // plan decides whether the version can stay.
                    wider.insert(candidate);
                    break;
                }
            }
        }
    }
}

bool SolverWider::holdsRequired(const SolverPart& part, const SolverWideIndex& wide,
                                const std::vector<std::uint32_t>& requiredWideNames)
{
    return std::any_of(part.inWay().begin(), part.inWay().end(),
                       [&](const SolverPart::InWay& w)
                       {
                           return std::find(requiredWideNames.begin(), requiredWideNames.end(),
                                            wide.nameOf(w.member)) != requiredWideNames.end();
                       });
}

bool SolverWider::fitsAgainst(const PackageID_t& v, const PackageID_t& against, SolverPart::InWay::Why why,
                              SolverSourceCache& answers, ISolverSource_t& source)
{
    const ISolverSource_t::RefList& required = answers.requiredOf(v, source);
    if (why == SolverPart::InWay::Why::conflict)
    {
        const ISolverSource_t::RefList& conflicts = answers.conflictsOf(v, source);
        for (std::size_t c = 0; c < conflicts.getCount(); ++c)
        {
            if (conflicts[c].match(against))
                return false;
        }
        // A conflict may be declared by either side, so v's own list being clear does not settle
        // it.
        const ISolverSource_t::RefList& theirs = answers.conflictsOf(against, source);
        for (std::size_t c = 0; c < theirs.getCount(); ++c)
        {
            if (theirs[c].match(v))
                return false;
        }
        return true;
    }
    for (std::size_t r = 0; r < required.getCount(); ++r)
    {
        const PackageReference_t& ref = required[r];
        // Requirements on other names have no say, so a version that dropped its requirement on
        // this name fits.
        if (ref.name != against.name)
            continue;
        if (why == SolverPart::InWay::Why::pin && !ref.match(against))
            return false;
        if (why == SolverPart::InWay::Why::need)
        {
            // An empty list fails too: the requirement needs at least one candidate other than the
            // package in the way.
            const std::vector<PackageIDRef_t>& met = answers.relationCandidates(ref, source);
            if (std::none_of(met.begin(), met.end(),
                             [&against](const PackageIDRef_t& c) { return !(*c.id == against); }))
                return false;
        }
    }
    return true;
}

} // namespace TrmSetup
