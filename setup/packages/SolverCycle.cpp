#include "setup/packages/SolverCycle.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace TrmSetup
{

namespace
{

std::wstring keyOf(const PackageID_t& id)
{
    return std::wstring(id.name.cStr()) + L' ' + id.version.cStr();
}

// The packages the target's candidates reach through requirements, each with its requirements'
// candidates, and which of them can come in some order from the state.
class Reach
{
public:
    Reach(const PackageIDRefSet_t& state, SolverSourceCache& answers, ISolverSource_t& source)
        : m_answers(answers), m_source(source)
    {
        for (auto it = state.getFwIter(); it.hasItems();)
            m_present.insert(keyOf(*it.getNext().id));
    }

    std::uint32_t nodeOf(const PackageID_t& id)
    {
        const auto found = m_index.emplace(keyOf(id), static_cast<std::uint32_t>(m_nodes.size()));
        if (!found.second)
            return found.first->second;
        m_nodes.push_back(Node{&id, {}, m_present.count(found.first->first) != 0});
        m_open.push_back(found.first->second);
        return found.first->second;
    }

    // Every reached package with its requirements' candidates.
    void expand()
    {
        while (!m_open.empty())
        {
            const std::uint32_t x = m_open.back();
            m_open.pop_back();
            const ISolverSource_t::RefList& reqs = m_answers.requiredOf(*m_nodes[x].id, m_source);
            std::vector<std::vector<std::uint32_t>> lists;
            for (std::size_t r = 0; r < reqs.getCount(); ++r)
            {
                std::vector<std::uint32_t> list;
                for (const PackageIDRef_t& c : m_answers.relationCandidates(reqs[r], m_source))
                    list.push_back(nodeOf(*c.id));
                lists.push_back(std::move(list));
            }
            m_nodes[x].reqs = std::move(lists);
        }
    }

    // A package comes when it is present, or when each of its requirements has a candidate that comes.
    void settle()
    {
        std::vector<std::uint32_t> unmet(m_nodes.size(), 0);
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> users(m_nodes.size());
        std::vector<std::uint32_t> ready;
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
        {
            unmet[x] = static_cast<std::uint32_t>(m_nodes[x].reqs.size());
            for (std::uint32_t r = 0; r < m_nodes[x].reqs.size(); ++r)
                for (std::uint32_t c : m_nodes[x].reqs[r])
                    users[c].emplace_back(x, r);
            if (m_nodes[x].comes || unmet[x] == 0)
            {
                m_nodes[x].comes = true;
                ready.push_back(x);
            }
        }
        std::vector<std::vector<bool>> met(m_nodes.size());
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
            met[x].assign(m_nodes[x].reqs.size(), false);
        while (!ready.empty())
        {
            const std::uint32_t c = ready.back();
            ready.pop_back();
            for (const auto& [x, r] : users[c])
            {
                if (met[x][r])
                    continue;
                met[x][r] = true;
                if (--unmet[x] == 0 && !m_nodes[x].comes)
                {
                    m_nodes[x].comes = true;
                    ready.push_back(x);
                }
            }
        }
    }

    [[nodiscard]] bool comes(std::uint32_t x) const { return m_nodes[x].comes; }

    // From a package that cannot come, along a requirement none of whose candidates comes, until a
    // package repeats: the packages from its first visit on.
    std::vector<const PackageID_t*> cycleFrom(std::uint32_t x) const
    {
        std::vector<std::uint32_t> path;
        std::unordered_map<std::uint32_t, std::size_t> at;
        while (at.emplace(x, path.size()).second)
        {
            path.push_back(x);
            std::uint32_t next = x;
            for (const std::vector<std::uint32_t>& list : m_nodes[x].reqs)
            {
                bool anyComes = false;
                for (std::uint32_t c : list)
                    anyComes = anyComes || m_nodes[c].comes;
                if (!anyComes && !list.empty())
                {
                    next = list.front();
                    break;
                }
            }
            x = next;
        }
        std::vector<const PackageID_t*> cycle;
        for (std::size_t i = at[x]; i < path.size(); ++i)
            cycle.push_back(m_nodes[path[i]].id);
        return cycle;
    }

private:
    struct Node
    {
        const PackageID_t* id;
        std::vector<std::vector<std::uint32_t>> reqs;
        bool comes;
    };

    SolverSourceCache& m_answers;
    ISolverSource_t& m_source;
    std::unordered_set<std::wstring> m_present;
    std::unordered_map<std::wstring, std::uint32_t> m_index;
    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_open;
};

} // namespace

std::vector<const PackageID_t*> SolverCycle::find(const PackageReference_t& target,
                                                  const PackageIDRefSet_t& state, SolverSourceCache& answers,
                                                  ISolverSource_t& source)
{
    Reach reach(state, answers, source);
    std::vector<std::uint32_t> targets;
    for (const PackageIDRef_t& c : answers.candidatesOf(target, source))
        targets.push_back(reach.nodeOf(*c.id));
    if (targets.empty())
        return {};
    reach.expand();
    reach.settle();
    for (std::uint32_t t : targets)
        if (reach.comes(t))
            return {};
    return reach.cycleFrom(targets.front());
}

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
