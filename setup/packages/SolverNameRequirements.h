// SolverNameRequirements: for a name of the solver's index, the requirements on it of the packages that
// require some version of it, each with its owner; made for a name when first asked (a greedy plan asks for
// few of its names, over and over). Reads the index; the lists stay until clear.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "setup/packages/SolverIndex.h"

namespace TrmSetup
{

class SolverNameRequirements
{
public:
    struct Requirement
    {
        std::uint32_t owner;
        std::uint32_t req;
    };

    explicit SolverNameRequirements(const SolverIndex& index) : m_index(index) {}

    // Forgets every list (the index changed).
    void clear();
    // The requirements on name g, owners in position order.
    std::span<const Requirement> of(std::uint32_t g);

private:
    const SolverIndex& m_index;
    std::vector<std::int32_t> m_at; // where a name's run starts in m_reqs, or -1
    std::vector<std::uint32_t> m_end;
    std::vector<Requirement> m_reqs;
    std::vector<std::uint32_t> m_owners; // of's work list
};

} // namespace TrmSetup
