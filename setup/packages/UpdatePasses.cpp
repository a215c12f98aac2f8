#include "setup/packages/UpdatePasses.h"

#include <vector>

namespace TrmSetup
{

void UpdatePasses::run(std::size_t count, const Solver_t::Plan& plan, const TryTarget& tryTarget)
{
    // A target passed over, with the plan's length when it was: a plan that extends the plan changes its
    // state, a try without a plan leaves both as they were.
    struct PassedOver
    {
        std::size_t target;
        std::size_t steps;
    };
    std::vector<PassedOver> left;
    for (std::size_t target = 0; target < count; ++target)
    {
        const std::size_t steps = plan.steps.getCount();
        if (tryTarget(target) == Outcome::passedOver)
            left.push_back(PassedOver{target, steps});
    }
    // Each pass that goes on planned at least one of them, which leaves the list.
    for (bool planned = true; planned && !left.empty();)
    {
        planned = false;
        std::size_t kept = 0;
        for (PassedOver& entry : left)
        {
            const std::size_t steps = plan.steps.getCount();
            if (entry.steps != steps)
            {
                if (tryTarget(entry.target) == Outcome::done)
                {
                    planned = planned || plan.steps.getCount() != steps;
                    continue;
                }
                entry.steps = steps;
            }
            left[kept++] = entry;
        }
        left.resize(kept);
    }
}

} // namespace TrmSetup
