// SolverGreedyPlan, better tries: the best of the tries so far, the expensive choices a try made and the
// probes that take another candidate there, and the choices a failed try passes over next time.
#include <algorithm>
#include <cstdint>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

namespace
{

// Tries of one target candidate with another candidate at an expensive choice.
constexpr std::size_t maxProbes = 2;

} // namespace

// The choice of y among options cost more than the cheapest of them would alone: y, then the others.
void SolverGreedyPlan::noteExpensive(std::uint32_t y, std::span<const std::uint32_t> options)
{
    m_expensive.add(y, options);
    const std::size_t e = m_expensive.size() - 1;
    // Pins go to the same store as the options: each option is read again by position.
    for (std::size_t i = 0; i < m_expensive.options(e).size(); ++i)
    {
        const std::uint32_t o = m_expensive.options(e)[i];
        m_expensive.startPins();
        for (std::uint32_t r = m_index.cand(o).reqs.begin; r < m_index.cand(o).reqs.end; ++r)
        {
            const std::int32_t g = m_index.reqGroup(r);
            if (g < 0 || m_states.holdsAny(m_index.reqMatches(r)))
                continue;
            const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(g));
            for (std::uint32_t v = versions.begin; v < versions.end; ++v)
            {
                if (m_states.member(v) && m_busy[v] == Busy::idle)
                    m_expensive.addPin(v);
            }
        }
    }
}

// A present package that replaces v, or -1.
std::int64_t SolverGreedyPlan::replacerOf(std::uint32_t v) const
{
    for (std::uint32_t p : m_replacers)
    {
        if (p != v && m_states.member(p) && m_index.replacedBy(p, v))
            return p;
    }
    return -1;
}

// The smallest score one of the candidates adds by itself.
std::int64_t SolverGreedyPlan::leastDelta(const std::vector<std::uint32_t>& options) const
{
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    std::int64_t least = INT64_MAX;
    for (std::uint32_t o : options)
        least = std::min(least, m_states.installDelta(o, present));
    return least;
}

// A goal the working copy holds becomes the best when it is better: by score, then fewer installed names
// taken away, then fewer steps; with strict, only by a better score with what it upgrades of the installed
// packages not counted, and with no more of them upgraded (tries that look for a better plan than the
// first choices' take no upgrade the request does not ask for).
bool SolverGreedyPlan::consider(std::uint32_t y, const std::vector<SolverStep>& steps, bool strict,
                                Best& best)
{
    const std::int64_t score = m_states.score();
    const std::uint32_t removed = m_states.removedNames();
    std::uint32_t upgrades = 0;
    const std::int64_t request = score + upgradeGain(steps, upgrades);
    if (best.candidate >= 0 &&
        (strict ? request >= best.request || upgrades > best.upgrades
                : score >= best.score && (score > best.score || removed > best.removed ||
                                          (removed == best.removed && steps.size() >= best.steps))))
        return false;
    best.score = score;
    best.request = request;
    best.upgrades = upgrades;
    best.removed = removed;
    best.steps = steps.size();
    best.candidate = y;
    best.detour =
        std::any_of(steps.begin(), steps.end(),
                    [this](const SolverStep& step)
                    { return step.kind == SolverAction::install && !m_states.member(step.candidate); });
    best.plan.assign(steps.begin(), steps.end());
    m_states.snapshot(best.held);
    return true;
}

// What the plan's installs of newer versions of installed packages took off the score, and how many
// installed packages they upgraded.
std::int64_t SolverGreedyPlan::upgradeGain(const std::vector<SolverStep>& steps,
                                           std::uint32_t& upgrades) const
{
    upgrades = 0;
    std::vector<std::uint32_t>& upgraded = m_upgraded;
    upgraded.clear();
    for (const SolverStep& step : steps)
    {
        if (step.kind == SolverAction::install && m_states.member(step.candidate) &&
            !m_states.inStart(step.candidate))
            upgraded.push_back(step.candidate);
    }
    std::sort(upgraded.begin(), upgraded.end());
    upgraded.erase(std::unique(upgraded.begin(), upgraded.end()), upgraded.end());
    std::int64_t gain = 0;
    for (std::uint32_t c : upgraded)
    {
        const SolverIndex::Span versions = m_index.versionsOf(c);
        for (std::uint32_t o = versions.begin; o < c; ++o)
        {
            if (m_states.inStart(o))
            {
                const std::int64_t better = m_index.exponent(o) - m_index.exponent(c);
                gain += std::max<std::int64_t>(0, better);
                upgrades += better > 0 ? 1 : 0;
                break;
            }
        }
    }
    return gain;
}

// The target candidate again with, at each expensive choice of its try, each later candidate in turn: a
// requirement's first choice may pull in what costs more than another candidate with its own. A try that
// does better is probed in turn.
void SolverGreedyPlan::probe(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps,
                             Best& best)
{
    // The lists are the plan's (probe does not recur): they keep their room from probe to probe.
    const std::uint64_t work = m_work;
    std::size_t probes = 0;
    ExpensiveChoices& choices = m_probed;
    ExpensiveChoices& improved = m_improved;
    std::vector<std::uint32_t>& forced = m_forced;
    std::vector<std::uint32_t>& improvedForced = m_improvedForced;
    std::vector<std::uint32_t>& without = m_without;
    forced.clear();
    for (bool better = true; better && probes < maxProbes;)
    {
        better = false;
        improvedForced.clear();
        improved.clear();
        // The next candidate of every choice first, then the one after.
        std::size_t widest = 0;
        for (std::size_t e = 0; e < choices.size(); ++e)
            widest = std::max(widest, choices.options(e).size());
        for (std::size_t i = 1; i < widest && probes < maxProbes; ++i)
        {
            for (std::size_t e = 0; e < choices.size() && probes < maxProbes; ++e)
            {
                const std::span<const std::uint32_t> options = choices.options(e);
                if (i >= options.size())
                    continue;
                ++probes;
                without.assign(forced.begin(), forced.end());
                for (std::size_t o = 0; o < options.size(); ++o)
                {
                    if (o != i)
                        without.push_back(options[o]);
                }
                const std::span<const std::uint32_t> pins = choices.pins(e, i);
                without.insert(without.end(), pins.begin(), pins.end());
                const std::size_t given = without.size();
                beginEffort();
                if (tryGoal(y, source, steps, without) && consider(y, steps, true, best))
                {
                    better = true;
                    improvedForced.assign(without.begin(),
                                          without.begin() + static_cast<std::ptrdiff_t>(given));
                    improved = m_expensive;
                }
                reset();
            }
        }
        forced.swap(improvedForced);
        std::swap(choices, improved);
    }
    m_work = work;
}

void SolverGreedyPlan::exclude(const std::vector<std::uint32_t>& excluded)
{
    for (std::uint32_t x : m_excludedList)
        m_excluded[x] = 0;
    m_excludedList.clear();
    for (std::uint32_t x : excluded)
        passOver(x);
}

// The per-position flags are made at the first exclusion: most plans need none.
void SolverGreedyPlan::passOver(std::uint32_t x)
{
    if (m_excluded.empty())
        m_excluded.assign(m_index.size(), 0);
    if (!m_excluded[x])
        m_excludedList.push_back(x);
    m_excluded[x] = 1;
}

// The choice that brought c in, or brought in what required it, when that had other candidates, or -1.
std::int64_t SolverGreedyPlan::choiceOf(std::uint32_t c) const
{
    std::int64_t y = c;
    for (std::uint32_t n = 0; n < m_index.size() && y >= 0; ++n)
    {
        const ChosenBy& chosen = m_chosenBy[static_cast<std::uint32_t>(y)];
        if (chosen.by == noChoice)
            break;
        if (chosen.among)
            return y;
        y = chosen.by;
    }
    return -1;
}

// That choice was a costly one.
void SolverGreedyPlan::noteChoiceOf(std::uint32_t c)
{
    const std::int64_t y = choiceOf(c);
    if (y < 0)
        return;
    const auto at = static_cast<std::uint32_t>(y);
    const ChosenBy& chosen = m_chosenBy[at];
    candidatesFor(static_cast<std::uint32_t>(chosen.by), m_index.reqMatches(chosen.req), m_noteOptions);
    noteExpensive(at, m_noteOptions);
}

} // namespace TrmSetup
