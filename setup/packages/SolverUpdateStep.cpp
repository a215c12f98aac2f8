/*
 * Marks the start's members with a stamp, then tests the step against those marks and gives up at
 * the first test that fails. markStart has to come first, because the later tests read its marks
 * through present and need the old position it returns. A false answer means only that this
 * shortcut does not apply, and leaves out and in as they were.
 */
#include "setup/packages/SolverUpdateStep.h"

#include <algorithm>

namespace TrmSetup
{

bool SolverUpdateStep::find(SolverWideIndex& wide, const SolverPart& part,
                            const std::vector<std::uint32_t>& requiredNames, ISolverSource_t& source,
                            PackageIDRef_t& out, PackageIDRef_t& in)
{
    if (part.candidatePositions().size() != 1)
        return false;
    const std::uint32_t x = part.candidatePositions().front();
    const std::int32_t found = markStart(wide, part, x);
    if (found < 0)
        return false;
    const auto old = static_cast<std::uint32_t>(found);
    if (wide.rankOf(old) >= wide.rankOf(x) || !requirementsMet(wide, x, old) ||
        oldVersionPinned(wide, old, x) || !requiredPresent(wide, requiredNames))
        return false;
    // Conflict pairs are kept both ways, so this covers conflicts x declares and those declared
    // against it. The old version is still marked, so a conflict with it refuses the step too.
    for (std::uint32_t p : wide.partners(x))
    {
        if (present(p))
            return false;
    }
    // Asked last because it may have to go to the source, while the tests above read only the
    // index.
    if (wide.replacesOf(x, source).getCount() != 0)
        return false;
    out = part.keptAs(old);
    in = part.keptAs(x);
    return true;
}

std::int32_t SolverUpdateStep::markStart(const SolverWideIndex& wide, const SolverPart& part, std::uint32_t x)
{
    if (++m_stamp == 0)
    {
        // Old stamps are cleared on wrapping, or a member of a much earlier start could seem
        // present.
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 1;
    }
    if (m_mark.size() < wide.size())
        m_mark.resize(wide.size(), 0);
    const std::vector<std::uint32_t>& positions = part.startPositions();
    const std::vector<double>& weights = part.startWeights();
    std::int32_t old = -1;
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        const std::uint32_t m = positions[i];
        if (part.keptAs(m).weight != weights[i])
            return -1; // the part weighs it otherwise: the plan's state would change beyond the step
        if (wide.nameOf(m) == wide.nameOf(x))
        {
            // Two installed versions of the name would need more than one removal.
            if (old >= 0)
                return -1;
            old = static_cast<std::int32_t>(m);
        }
        m_mark[m] = m_stamp;
    }
    // Also -1 when x is already installed or no version of its name is. With start 3 and 7, and 7
    // sharing x's name, the answer is 7.
    return present(x) ? -1 : old;
}

// Each requirement of x has a match present other than the version x puts out.
bool SolverUpdateStep::requirementsMet(const SolverWideIndex& wide, std::uint32_t x, std::uint32_t old) const
{
    for (std::uint32_t r = wide.reqBegin(x); r < wide.reqEnd(x); ++r)
    {
        const SolverPositions& matches = wide.matches(r);
        // An empty match list fails here, and so does a requirement that only x itself meets,
        // since x is not marked.
        if (std::none_of(matches.begin(), matches.end(),
                         [&](std::uint32_t m) { return m != old && present(m); }))
            return false;
    }
    return true;
}

// A present package has a requirement that accepts the old version and not x.
bool SolverUpdateStep::oldVersionPinned(const SolverWideIndex& wide, std::uint32_t old, std::uint32_t x) const
{
    for (std::uint32_t r : wide.matchedBy(old))
    {
        if (present(wide.ownerOf(r)) && !wide.matchesMember(r, x))
            return true;
    }
    return false;
}

bool SolverUpdateStep::requiredPresent(const SolverWideIndex& wide,
                                       const std::vector<std::uint32_t>& requiredNames) const
{
    for (std::uint32_t n : requiredNames)
    {
        if (n == SolverWideIndex::none)
            return false;
        const SolverPositions& versions = wide.membersOf(n);
        // The old version still counts for its name, which holds after the step because x brings
        // the same name back.
        if (std::none_of(versions.begin(), versions.end(), [this](std::uint32_t m) { return present(m); }))
            return false;
    }
    return true;
}

} // namespace TrmSetup
