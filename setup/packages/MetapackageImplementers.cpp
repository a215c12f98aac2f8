/*
 * Picks one implementing package for each identity that packages implement but no package in the
 * map bears itself. A pass over the map gathers the implementers of each identity and takes the
 * first as the default. If an identity was listed more than once, a graph is grown from such
 * identities through requirements and settled to learn which packages can come. The first
 * implementer that can come then replaces the default. The graph has to be seeded, expanded,
 * settled and only then asked, and it keeps pointers into the package map and the result list.
 */
#include "setup/packages/MetapackageImplementers.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "setup/packages/SolverComes.h"

namespace TrmSetup
{

namespace
{

// The packages and metapackages the contested implementers reach through requirements, and which of them
// can come from nothing. A package's requirements are each a list of candidates one of which must come; a
// metapackage has one list, its implementers.
class Reach
{
public:
    Reach(const PackageMap_t& packages, const std::vector<MetapackageImplementer>& found,
          const std::vector<std::vector<MetapackageImplementer>>& implementers)
        : m_packages(packages), m_implementers(implementers)
    {
        for (std::uint32_t i = 0; i < found.size(); ++i)
            m_implemented[std::wstring(found[i].implemented.name.cStr())].emplace_back(&found[i].implemented,
                                                                                       i);
    }

    std::uint32_t metapackage(std::uint32_t i)
    {
        // The current node count is the index a new node will get. If the key is known, emplace
        // keeps the old index and no node is added, which is also what ends the expansion when
        // requirements form a circle.
        const auto at = m_metapackages.emplace(i, static_cast<std::uint32_t>(m_nodes.size()));
        if (at.second)
            m_nodes.push_back(Node{nullptr, i, {}});
        return at.first->second;
    }

    std::uint32_t package(const PackageMap_t::Pair& pair)
    {
        const auto at = m_reals.emplace(&pair, static_cast<std::uint32_t>(m_nodes.size()));
        if (at.second)
            m_nodes.push_back(Node{&pair, 0, {}});
        return at.first->second;
    }

    // Every node reached with its lists, breadth first.
    void expand()
    {
        // The vector grows while it is walked, as looking up candidates appends nodes. Hence the
        // index loop, and lists built in a local and stored by a fresh lookup; a reference to a
        // node could dangle after a reallocation.
        for (std::uint32_t x = 0; x < m_nodes.size(); ++x)
        {
            std::vector<std::vector<std::uint32_t>> lists;
            if (!m_nodes[x].pair)
            {
                std::vector<std::uint32_t> list;
                for (const MetapackageImplementer& p : m_implementers[m_nodes[x].metapackage])
                    list.push_back(package(*p.implementer));
                lists.push_back(std::move(list));
            }
            else
            {
                const PackageRecord_t::RefList& depends = m_nodes[x].pair->value.depends;
                // A requirement that nothing satisfies still adds its empty list, which keeps the
                // package from coming. A package without requirements has no lists, so nothing
                // holds it back.
                for (std::size_t r = 0; r < depends.getCount(); ++r)
                    lists.push_back(candidates(depends[r]));
            }
            m_nodes[x].lists = std::move(lists);
        }
    }

    // Which nodes can come: those each of whose lists has a node that comes.
    void settle()
    {
        m_comes.assign(m_nodes.size(), false);
        SolverComes::settle(
            m_comes, [this](std::uint32_t x) -> const auto& { return m_nodes[x].lists; });
    }

    [[nodiscard]] bool comes(const PackageMap_t::Pair& pair) const
    {
        const auto at = m_reals.find(&pair);
        // A package the expansion never reached has no node and counts as not coming.
        return at != m_reals.end() && m_comes[at->second];
    }

private:
    struct Node
    {
        // Decides how the node is read: the metapackage index below has meaning only when this is
        // null, and package nodes carry 0 there.
        const PackageMap_t::Pair* pair; // null: a metapackage
        std::uint32_t metapackage;
        std::vector<std::vector<std::uint32_t>> lists;
    };

    // The packages and metapackages a requirement accepts.
    std::vector<std::uint32_t> candidates(const PackageReference_t& ref)
    {
        std::vector<std::uint32_t> list;
        for (PackageNameIter it(m_packages, ref.name); it.hasItems();)
        {
            const PackageMap_t::Pair& pair = it.getNext();
            if (ref.match(pair.key))
                list.push_back(package(pair));
        }
        // Packages bearing the name and metapackages of that name are alternatives in the same
        // list, so either kind can meet the requirement.
        const auto named = m_implemented.find(std::wstring(ref.name.cStr()));
        if (named == m_implemented.end())
            return list;
        for (const auto& [id, i] : named->second)
        {
            if (ref.match(*id))
                list.push_back(metapackage(i));
        }
        return list;
    }

    const PackageMap_t& m_packages;
    const std::vector<std::vector<MetapackageImplementer>>& m_implementers;
    // By name, the identities with their indexes in the result list. The pointers lead into that
    // list, so it must not grow while candidates are looked up.
    std::map<std::wstring, std::vector<std::pair<const PackageID_t*, std::uint32_t>>> m_implemented;
    std::unordered_map<const PackageMap_t::Pair*, std::uint32_t> m_reals;
    std::unordered_map<std::uint32_t, std::uint32_t> m_metapackages;
    std::vector<Node> m_nodes;
    std::vector<bool> m_comes;
};

} // namespace

std::vector<MetapackageImplementer> metapackageImplementers(const PackageMap_t& packages)
{
    std::vector<MetapackageImplementer> found;
    std::vector<std::vector<MetapackageImplementer>> implementers; // per identity, in map order
    std::unordered_map<std::wstring, std::size_t> at;
    bool contested = false;
    for (auto it = packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        for (std::size_t i = 0; i < entry.value.implements.getCount(); ++i)
        {
            const PackageReference_t& r = entry.value.implements[i];
            const PackageID_t id(r.name, r.version);
            // A package that really bears the identity takes precedence, so no implementer is
            // recorded for it.
            if (packages.find(id))
                continue;
            // Both vectors grow together, so one index serves the default and its list of
            // implementers.
            const auto slot = at.emplace(std::wstring(id.toString().cStr()), found.size());
            if (slot.second)
            {
                found.push_back(MetapackageImplementer{id, &entry, &r});
                implementers.emplace_back();
            }
            contested = contested || !slot.second;
            implementers[slot.first->second].push_back(MetapackageImplementer{id, &entry, &r});
        }
    }
    // With a single implementer everywhere there is no choice to make, and the graph is not built.
    if (!contested)
        return found;
    Reach reach(packages, found, implementers);
    for (std::uint32_t i = 0; i < found.size(); ++i)
    {
        if (implementers[i].size() > 1)
            reach.metapackage(i);
    }
    reach.expand();
    reach.settle();
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        for (const MetapackageImplementer& p : implementers[i])
        {
            if (implementers[i].size() > 1 && reach.comes(*p.implementer))
            {
                // If X, the default, requires something absent and Y requires nothing, Y takes the
                // entry. When no implementer can come, the default stays.
                found[i] = p;
                break;
            }
        }
    }
    return found;
}

} // namespace TrmSetup
