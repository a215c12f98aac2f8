// SolverUpdateStep: recognises, on the part of the kept wide domain that a plan would use, an install of a
// target with a single candidate that takes the place of the one installed version of its name in one
// step: what stays meets its requirements, nothing present conflicts with it, no present dependent holds
// on to the old version, it replaces nothing and the required names are all present. That step is the
// plan the greedy plan makes and the search cannot beat, so it is taken without building the plan's rules.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/SolverPart.h"
#include "setup/packages/SolverWideIndex.h"

namespace TrmSetup
{

class SolverUpdateStep
{
public:
    // After the part of a start and the target's one candidate was found: true when the step exists, with
    // the installed version it puts out and the version it puts in (as the part holds them).
    // The required names are given as names of the wide index (none for a name it has not).
    bool find(SolverWideIndex& wide, const SolverPart& part, const std::vector<std::uint32_t>& requiredNames,
              ISolverSource_t& source, PackageIDRef_t& out, PackageIDRef_t& in);

private:
    // The start's members as they stay in the part (no smaller weight reported for any), marked; the
    // position of the one version of the candidate's name, or -1.
    std::int32_t markStart(const SolverWideIndex& wide, const SolverPart& part, std::uint32_t x);
    [[nodiscard]] bool present(std::uint32_t m) const { return m < m_mark.size() && m_mark[m] == m_stamp; }
    [[nodiscard]] bool requirementsMet(const SolverWideIndex& wide, std::uint32_t x, std::uint32_t old) const;
    [[nodiscard]] bool oldVersionPinned(const SolverWideIndex& wide, std::uint32_t old,
                                        std::uint32_t x) const;
    [[nodiscard]] bool requiredPresent(const SolverWideIndex& wide,
                                       const std::vector<std::uint32_t>& requiredNames) const;

    std::vector<std::uint32_t> m_mark; // the stamp of the start a member belongs to
    std::uint32_t m_stamp = 0;
};

} // namespace TrmSetup
