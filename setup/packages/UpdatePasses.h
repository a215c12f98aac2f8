// UpdatePasses: the order in which an update tries its targets against one plan. Each target is tried once,
// in order; a target passed over (no plan from the state it met) is tried again, in the same order, after
// a later target's plan changed the plan's state, until a pass plans nothing new. A target is not tried
// again from the state it was passed over in: the search would answer as before. The caller owns the
// targets and tries them; only the plan's steps are read here.
#pragma once

#include <cstddef>
#include <functional>

#include "setup/packages/Solver_t.h"

namespace TrmSetup
{

class UpdatePasses
{
public:
    // What a try of a target came to.
    enum class Outcome
    {
        done,       // planned, nothing to do, or nothing newer offered: never tried again
        passedOver, // no plan from the plan's present state (none exists, or the search gave up)
    };
    using TryTarget = std::function<Outcome(std::size_t target)>;

    // Tries the targets 0 to count - 1; each try may extend the plan (a try that plans appends steps).
    static void run(std::size_t count, const Solver_t::Plan& plan, const TryTarget& tryTarget);
};

} // namespace TrmSetup
