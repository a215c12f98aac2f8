// SolverComes: which of a set of packages can come in some order: a package comes when it is there from
// the start, or when each of its requirements has a candidate that comes (a requirement is met only by what
// is present before the package). Packages are numbered; each gives its requirements as lists of the
// numbers of their candidates. Header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TrmSetup
{

namespace SolverComes
{

// comes: per package, true for one there from the start; on return, true for every one that can come.
// listsOf(x): the requirement lists of package x.
template <class ListsOf> void settle(std::vector<bool>& comes, ListsOf listsOf)
{
    const std::size_t n = comes.size();
    std::vector<std::uint32_t> unmet(n, 0);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> users(n);
    std::vector<std::vector<bool>> met(n);
    std::vector<std::uint32_t> ready;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        const std::vector<std::vector<std::uint32_t>>& lists = listsOf(x);
        unmet[x] = static_cast<std::uint32_t>(lists.size());
        met[x].assign(lists.size(), false);
        for (std::uint32_t r = 0; r < lists.size(); ++r)
            for (std::uint32_t c : lists[r])
                users[c].emplace_back(x, r);
        if (comes[x] || unmet[x] == 0)
        {
            comes[x] = true;
            ready.push_back(x);
        }
    }
    while (!ready.empty())
    {
        const std::uint32_t c = ready.back();
        ready.pop_back();
        for (const auto& [x, r] : users[c])
        {
            if (met[x][r])
                continue;
            met[x][r] = true;
            if (--unmet[x] == 0 && !comes[x])
            {
                comes[x] = true;
                ready.push_back(x);
            }
        }
    }
}

} // namespace SolverComes

} // namespace TrmSetup
