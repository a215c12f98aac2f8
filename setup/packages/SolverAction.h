// SolverAction: what a plan step or a queued change does (install, uninstall, or the start of a search,
// which never becomes a step), and what a request asks for its target (install or uninstall).
#pragma once

#include <cstdint>

namespace TrmSetup
{

enum class SolverAction : std::int32_t
{
    install = 0,
    uninstall = 1,
    start = 2
};

} // namespace TrmSetup
