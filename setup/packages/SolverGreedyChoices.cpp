// SolverGreedyPlan, second try: when the first choices lead nowhere, the candidates of every requirement
// in turn, depth first, a choice undone when what follows it cannot be installed.
#include <algorithm>
#include <tuple>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

bool SolverGreedyPlan::requirementMet(std::uint32_t r) const
{
    // Met only by a present package the try does not pass over: a candidate still in progress waits for
    // this package (a dependency cycle, which no order installs).
    const SolverIndex::Span m = m_index.reqMatches(r);
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_states.member(y) && !passedOver(y))
            return true;
    }
    // Or by an older version that the step of a newer one in progress takes the place of: it is there
    // until that step, after which the newer one meets the requirement.
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_busy[y] != Busy::removing || m_states.member(y) || passedOver(y))
            continue;
        const SolverIndex::Span versions = m_index.versionsOf(y);
        for (std::uint32_t p = y + 1; p < versions.end; ++p)
        {
            if (m_busy[p] == Busy::installing && m_index.matchesAny(m, p))
                return true;
        }
    }
    return false;
}

// The candidates of a requirement of c (matches by their place in the index's match list), or of a
// required name (c < 0, the run of its versions), in the order the first try prefers them: by rank, then
// install score, then set order; never one that c replaces, that conflicts with a package in the middle of
// its install, or that the try passes over.
std::vector<std::uint32_t> SolverGreedyPlan::candidatesFor(std::int64_t c, SolverIndex::Span m) const
{
    std::vector<std::uint32_t> order;
    candidatesFor(c, m, order);
    return order;
}

void SolverGreedyPlan::candidatesFor(std::int64_t c, SolverIndex::Span m,
                                     std::vector<std::uint32_t>& order) const
{
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    // Candidates come in set order (a run of versions, or a match list, ascending), so the candidate
    // itself breaks ties as a stable sort would.
    std::vector<std::tuple<int, std::int64_t, std::uint32_t>>& ranked = m_ranked;
    ranked.clear();
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = c < 0 ? k : m_index.matchAt(k);
        if (!passedOver(y) && (c < 0 ? mayComeIn(y) : viable(static_cast<std::uint32_t>(c), y)))
            ranked.emplace_back(rankOf(y), m_index.installDelta(y, present), y);
    }
    std::sort(ranked.begin(), ranked.end());
    order.clear();
    order.reserve(ranked.size());
    for (const auto& entry : ranked)
        order.push_back(std::get<2>(entry));
}

// Clears c's way and marks it in progress; nothing to do for a package present or already in progress.
bool SolverGreedyPlan::beginInstall(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                                    unsigned depth)
{
    if (m_busy[c] == Busy::removing || ++m_work > m_limit)
        return false;
    tried(c);
    if (!clearWay(c, source, steps, depth))
        return false;
    if (!m_states.member(c))
        setBusy(c, Busy::installing); // else a package updated out of its way brought it in
    return true;
}

// c goes in when its requirements are all met (a later install may have taken one away).
bool SolverGreedyPlan::finishInstall(std::uint32_t c, std::vector<SolverStep>& steps)
{
    for (std::uint32_t r = m_index.cand(c).reqs.begin; r < m_index.cand(c).reqs.end; ++r)
    {
        if (!requirementMet(r))
            return false;
    }
    return putIn(c, steps);
}

bool SolverGreedyPlan::installWithChoices(std::uint32_t target, ISolverSource_t& source,
                                          std::vector<SolverStep>& steps)
{
    // The lists are the plan's (installWithChoices does not recur); a choice slot keeps its lists' room.
    std::vector<ChoiceFrame>& frames = m_frames;
    std::vector<Choice>& choices = m_choices;
    frames.clear();
    std::size_t open = 0; // the choices in use
    const auto begin = [&](std::uint32_t c)
    {
        if (m_states.member(c))
            return true;
        if (m_busy[c] == Busy::installing ||
            !beginInstall(c, source, steps, static_cast<unsigned>(frames.size())))
            return false;
        if (m_states.member(c))
            return true;
        frames.push_back(ChoiceFrame{c, m_index.cand(c).reqs.begin});
        return true;
    };
    bool ok = begin(target);
    while (ok ? !frames.empty() : open != 0)
    {
        if (ok && m_targetOut)
        {
            ok = false; // a guarded try took the target out: back to the last choice, if any
            continue;
        }
        if (!ok)
        {
            // Back to the latest choice with an option left.
            Choice& choice = choices[open - 1];
            undoTo(choice.mark, steps);
            frames = choice.frames;
            if (++choice.next == choice.options.size() || m_work > m_limit)
            {
                --open;
                continue;
            }
            ok = begin(choice.options[choice.next]);
            continue;
        }
        ChoiceFrame& frame = frames.back();
        const std::uint32_t end = m_index.cand(frame.c).reqs.end;
        while (frame.r < end && requirementMet(frame.r))
            ++frame.r;
        if (frame.r == end)
        {
            ok = finishInstall(frame.c, steps);
            if (ok)
                frames.pop_back();
            continue;
        }
        if (open == choices.size())
            choices.emplace_back();
        Choice& choice = choices[open];
        candidatesFor(frame.c, m_index.reqMatches(frame.r), choice.options);
        if (choice.options.empty())
        {
            ok = false;
            continue;
        }
        choice.frames = frames;
        choice.next = 0;
        choice.mark = markOf(steps);
        ++open;
        ok = begin(choice.options[0]);
    }
    return ok && m_states.member(target);
}

} // namespace TrmSetup
