/*
 * Decides whether packages that need each other keep a target out, and finds and words such a
 * circle. The yes-or-no answer works on the positions of a plan's index and spreads outward from
 * the packages that come. The circle itself is found on a graph built from the source's answers:
 * the target's candidates are numbered first, then expand reaches everything behind them, settle
 * marks what can come, and cycleFrom walks among the rest. The steps need that order, since each
 * reads what the one before filled in.
 */
#include "setup/packages/SolverCycle.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "setup/packages/SolverComes.h"

namespace TrmSetup
{

namespace
{

// Name and version joined by a space, as in "a 1.0"; it serves as the look-up key and as the
// wording in text.
std::wstring keyOf(const PackageID_t& id)
{
    return std::wstring(id.name.cStr()) + L' ' + id.version.cStr();
}

// The packages the target's candidates reach through requirements, each with its requirements'
// candidates, and which of them can come in some order from the state. Packages are numbered in the order
// they are reached, nearest the target first.
class Reach
{
public:
    Reach(const PackageIDRefSet_t& state, SolverSourceCache& answers, ISolverSource_t& source)
        : m_answers(answers), m_source(source)
    {
        // Presence is compared by text, so an identity held at another address in the state still
        // matches the source's.
        for (auto it = state.getFwIter(); it.hasItems();)
            m_present.insert(keyOf(*it.getNext().id));
    }

    std::uint32_t nodeOf(const PackageID_t& id)
    {
        // The number offered is the position the node will take if the key is new: with three
        // nodes stored, a new package gets 3. A known key keeps its first number, and its node
        // keeps the first identity pointer met.
        const auto found = m_index.emplace(keyOf(id), static_cast<std::uint32_t>(m_nodes.size()));
        if (!found.second)
            return found.first->second;
        m_nodes.push_back(Node{&id, {}, m_present.count(found.first->first) != 0});
        return found.first->second;
    }

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_nodes.size()); }

    // Every reached package with its requirements' candidates, breadth first.
    void expand()
    {
        // The size is read again each round because nodeOf appends nodes in the loop. That makes
        // the visit breadth first, and it ends because an identity is numbered once, even within a
        // circle.
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
        {
            const ISolverSource_t::RefList& reqs = m_answers.requiredOf(*m_nodes[x].id, m_source);
            std::vector<std::vector<std::uint32_t>> lists;
            for (std::size_t r = 0; r < reqs.getCount(); ++r)
            {
                std::vector<std::uint32_t> list;
                for (const PackageIDRef_t& c : m_answers.relationCandidates(reqs[r], m_source))
                    list.push_back(nodeOf(*c.id));
                lists.push_back(std::move(list));
            }
            // The lists are built aside and moved in last: nodeOf can reallocate m_nodes, which
            // would break a reference held into it.
            m_nodes[x].reqs = std::move(lists);
        }
    }

    // A package comes when it is present, or when each of its requirements has a candidate that comes.
    void settle()
    {
        std::vector<bool> comes(m_nodes.size());
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
            comes[x] = m_nodes[x].comes;
        SolverComes::settle(
            comes, [this](std::uint32_t x) -> const auto& { return m_nodes[x].reqs; });
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
            m_nodes[x].comes = comes[x];
        // One mark per node, so cycleFrom can run only after this, and no node may be added
        // afterwards.
        m_walk.assign(m_nodes.size(), Walk::unseen);
    }

    [[nodiscard]] bool comes(std::uint32_t x) const { return m_nodes[x].comes; }

    // From a package that cannot come, along requirements none of whose candidates comes (the first
    // such requirement and candidate first), to a package met again on the way: the packages from its
    // first visit on. Empty when every way from it ends at a requirement nothing meets. Packages a
    // walk before has left lead to no circle.
    std::vector<const PackageID_t*> cycleFrom(std::uint32_t start)
    {
        struct Frame
        {
            std::uint32_t node;
            std::uint32_t list = 0;
            std::uint32_t next = 0; // the next candidate of that list to follow
        };
        std::vector<Frame> path;
        // Adding a frame may move the path's storage, so a reference to an earlier frame must not
        // be used after this call.
        const auto enter = [this, &path](std::uint32_t x)
        {
            m_walk[x] = Walk::onPath;
            path.push_back(Frame{x});
        };
        // A start that an earlier walk has left keeps the path empty, and the result is empty at
        // once.
        if (m_walk[start] == Walk::unseen)
            enter(start);
        while (!path.empty())
        {
            Frame& f = path.back();
            const std::vector<std::vector<std::uint32_t>>& reqs = m_nodes[f.node].reqs;
            std::uint32_t next = UINT32_MAX;
            // The frame remembers where it stopped. With lists {4} and {5, 6}, where 4 comes and 5
            // and 6 do not, the first list is skipped, 5 is followed, and 6 is tried when the walk
            // returns.
            for (; f.list < reqs.size(); ++f.list, f.next = 0)
            {
                const std::vector<std::uint32_t>& list = reqs[f.list];
                // Tested only on entering a list; a later return to it goes on with the next
                // candidate.
                if (f.next == 0 && !blocks(list))
                    continue;
                if (f.next < list.size())
                {
                    next = list[f.next++];
                    break;
                }
            }
            if (next == UINT32_MAX)
            {
                // Every way from this package is used up, so later walks need not enter it again.
                m_walk[f.node] = Walk::left;
                path.pop_back();
                continue;
            }
            // A candidate already left matches neither branch, and the loop goes on with the next
            // one of the same frame.
            if (m_walk[next] == Walk::unseen)
                enter(next);
            else if (m_walk[next] == Walk::onPath)
            {
                // The circle starts where the package was first entered: with path 2, 5, 7 and
                // next 5, it is 5, 7, and 2 only leads there. These nodes stay marked onPath, so
                // callers stop at the first circle; another walk could look for one of them on a
                // path that lacks it.
                std::size_t from = 0;
                while (path[from].node != next)
                    ++from;
                std::vector<const PackageID_t*> cycle;
                for (std::size_t i = from; i < path.size(); ++i)
                    cycle.push_back(m_nodes[path[i].node].id);
                return cycle;
            }
        }
        return {};
    }

private:
    struct Node
    {
        const PackageID_t* id;
        std::vector<std::vector<std::uint32_t>> reqs;
        bool comes;
    };
    enum class Walk : std::uint8_t
    {
        unseen,
        onPath,
        left,
    };

    // A requirement that keeps its package out: it has candidates and none of them comes.
    [[nodiscard]] bool blocks(const std::vector<std::uint32_t>& list) const
    {
        // An empty list is left out because it offers no candidate to follow, so no circle can
        // pass through it.
        return !list.empty() &&
               std::none_of(list.begin(), list.end(), [this](std::uint32_t c) { return m_nodes[c].comes; });
    }

    SolverSourceCache& m_answers;
    ISolverSource_t& m_source;
    std::unordered_set<std::wstring> m_present;
    std::unordered_map<std::wstring, std::uint32_t> m_index;
    std::vector<Node> m_nodes;
    std::vector<Walk> m_walk;
};

} // namespace

bool SolverCycle::keepsOutTarget(const SolverIndex& index, const SolverStates& states)
{
    const SolverIndex::Span target = index.targetMatches();
    // With no match there is no package to be kept out, so the answer is no.
    if (target.begin == target.end)
        return false;
    // Per position the requirements without a match that comes yet; per requirement whether one came.
    const std::uint32_t n = index.size();
    std::vector<std::uint32_t> unmet(n);
    std::vector<std::uint8_t> comes(n, 0);
    std::vector<std::uint8_t> met(index.reqCount(), 0);
    std::vector<std::uint32_t> ready;
    for (std::uint32_t c = 0; c < n; ++c)
    {
        const SolverIndex::Span reqs = index.cand(c).reqs;
        unmet[c] = reqs.end - reqs.begin;
        // A package present at the start comes whatever its own requirements are.
        if (states.inStart(c) || unmet[c] == 0)
        {
            comes[c] = 1;
            ready.push_back(c);
        }
    }
    const auto targetComes = [&index, &comes, target]
    {
        for (std::uint32_t k = target.begin; k < target.end; ++k)
        {
            if (comes[index.matchAt(k)])
                return true;
        }
        return false;
    };
    // Checked in full once; after this only packages that newly come are compared with the target.
    if (targetComes())
        return false;
    while (!ready.empty())
    {
        const std::uint32_t c = ready.back();
        ready.pop_back();
        const SolverIndex::Span by = index.cand(c).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = index.requiredByAt(k);
            if (comes[d])
                continue;
            const SolverIndex::Span reqs = index.cand(d).reqs;
            for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
            {
                // A requirement counts once however many of its matches come. If 3 and 8 both meet
                // it, 3 lowers unmet and 8 changes nothing; counting twice could let the package
                // in with another requirement still open.
                if (met[r] || !index.matchesAny(index.reqMatches(r), c))
                    continue;
                met[r] = 1;
                --unmet[d];
            }
            if (unmet[d] != 0)
                continue;
            comes[d] = 1;
            if (index.matchesAny(target, d))
                return false;
            ready.push_back(d);
        }
    }
    // Nothing more can come. A requirement without matches also ends here, so true alone does not
    // prove a circle.
    return true;
}

std::vector<const PackageID_t*> SolverCycle::find(const PackageReference_t& target,
                                                  const PackageIDRefSet_t& state, SolverSourceCache& answers,
                                                  ISolverSource_t& source)
{
    Reach reach(state, answers, source);
    std::vector<std::uint32_t> targets;
    for (const PackageIDRef_t& c : answers.candidatesOf(target, source))
        targets.push_back(reach.nodeOf(*c.id));
    reach.expand();
    reach.settle();
    // One candidate that can come is enough: the target is then not kept out by a circle.
    for (std::uint32_t t : targets)
    {
        if (reach.comes(t))
            return {};
    }
    // The walks share their marks, so a later target covers only packages the earlier ones did not
    // enter.
    for (std::uint32_t t : targets)
    {
        std::vector<const PackageID_t*> cycle = reach.cycleFrom(t);
        if (!cycle.empty())
            return cycle;
    }
    return {};
}

std::vector<const PackageID_t*> SolverCycle::inReach(const PackageReference_t& target,
                                                     const PackageIDRefSet_t& state,
                                                     SolverSourceCache& answers, ISolverSource_t& source)
{
    Reach reach(state, answers, source);
    // Called only to number the candidates, which gives them the lowest numbers.
    for (const PackageIDRef_t& c : answers.candidatesOf(target, source))
        reach.nodeOf(*c.id);
    reach.expand();
    reach.settle();
    // Numbers follow the order of reaching, so counting up tries the packages nearest the target
    // first. One that comes is no start, as cycleFrom expects a package that is kept out.
    for (std::uint32_t x = 0; x < reach.size(); ++x)
    {
        if (reach.comes(x))
            continue;
        std::vector<const PackageID_t*> cycle = reach.cycleFrom(x);
        if (!cycle.empty())
            return cycle;
    }
    return {};
}

// Expects at least one package; the callers' empty result means there is no circle to word.
Corvane::String SolverCycle::text(const std::vector<const PackageID_t*>& cycle)
{
    std::wstring text;
    for (std::size_t i = 0; i < cycle.size(); ++i)
    {
        if (i > 0)
            text += i + 1 == cycle.size() ? L" and " : L", ";
        text += L'\'' + keyOf(*cycle[i]) + L'\'';
    }
    text += cycle.size() == 1 ? L" needs itself" : L" need each other";
    return Corvane::String(text.data(), text.size());
}

} // namespace TrmSetup
