// SolverIndex: the rules of one plan over its wide domain by position (set order): each candidate's
// weight exponent, the run of versions of its name, its requirements with the members each matches, who
// requires it, its conflict partners and, loaded on first use, what it replaces; the target's matches and
// the names every result must hold. Made anew for every plan (cut out of the kept SolverWideIndex, or built
// over a domain); holds identities by pointer into the source.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/String.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/SolverDomain.h"
#include "setup/packages/SolverWideIndex.h"

namespace TrmSetup
{

class SolverIndex
{
public:
    // A run of positions in one of the flat tables.
    struct Span
    {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    struct Cand
    {
        const PackageID_t* id = nullptr;
        double weight = 1.0;
        std::int32_t exponent = 0;
        std::uint32_t group = 0;     // the run of positions with this name
        Span reqs;                   // requirements, in reqSpan order
        Span requiredBy;             // positions in requiredByAt
        Span conflicts;              // positions in conflictAt
        std::int32_t replBegin = -1; // replaces, loaded on first use
        std::int32_t replEnd = -1;
    };

    explicit SolverIndex(SolverSourceCache& answers) : m_answers(answers) {}

    // Positions, requirements, required-by lists and conflict partners of the domain's members.
    void build(const SolverDomain& domain, ISolverSource_t& source);
    // The index a build over exactly the kept members would give (before setGoal).
    void project(const SolverWideIndex& wide, const std::vector<SolverWideIndex::Kept>& kept);
    // The goal of the plan: the target's matches (none without a target) and the required names' runs.
    void setGoal(const PackageReference_t* target, const NameSet_t& requiredNames);
    // The same after project(), with the required names as names of its wide index (none for a name it has
    // not).
    void setGoal(const PackageReference_t* target, const std::vector<std::uint32_t>& requiredWideNames);

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_cands.size()); }
    [[nodiscard]] const Cand& cand(std::uint32_t c) const { return m_cands[c]; }
    [[nodiscard]] std::int32_t exponent(std::uint32_t c) const { return m_cands[c].exponent; }
    // The versions of c's name (oldest first).
    [[nodiscard]] Span versionsOf(std::uint32_t c) const { return m_groups[m_cands[c].group]; }
    [[nodiscard]] Span group(std::uint32_t g) const { return m_groups[g]; }
    [[nodiscard]] std::uint32_t groupCount() const { return static_cast<std::uint32_t>(m_groups.size()); }
    // Requirement r's matches, as positions in matchAt.
    [[nodiscard]] Span reqMatches(std::uint32_t r) const { return m_reqs[r]; }
    [[nodiscard]] std::uint32_t reqCount() const { return static_cast<std::uint32_t>(m_reqs.size()); }
    [[nodiscard]] std::uint32_t matchAt(std::uint32_t k) const { return m_matchFlat[k]; }
    [[nodiscard]] std::uint32_t requiredByAt(std::uint32_t k) const { return m_requiredByFlat[k]; }
    [[nodiscard]] std::uint32_t conflictAt(std::uint32_t k) const { return m_conflictFlat[k]; }
    // The run of the name a requirement asks for, or -1 when the domain holds no version of it.
    [[nodiscard]] std::int32_t reqGroup(std::uint32_t r) const { return m_reqGroups[r]; }
    [[nodiscard]] bool matchesAny(Span m, std::uint32_t c) const;
    // What c replaces, loaded from the source on first use: cand(c).replBegin to replEnd, each a span of
    // matches.
    void loadReplaces(std::uint32_t c, ISolverSource_t& source);
    [[nodiscard]] Span replaceMatches(std::int32_t r) const { return m_repls[r]; }
    // The positions whose replaces are loaded and not empty.
    [[nodiscard]] const std::vector<std::uint32_t>& replacing() const { return m_replacing; }
    [[nodiscard]] bool replacedBy(std::uint32_t c, std::uint32_t y) const;
    // True when one of d's requirements accepts older and not newer (another version of the same name).
    [[nodiscard]] bool needsOlderOnly(std::uint32_t d, std::uint32_t older, std::uint32_t newer) const;

    // The score an install of c adds to a state: its exponent less that of the first present version of
    // its name older than c (a newer one stays in the score).
    template <class Member> std::int64_t installDelta(std::uint32_t c, const Member& present) const
    {
        const Span g = versionsOf(c);
        for (std::uint32_t i = g.begin; i < c; ++i)
        {
            if (present(i))
                return m_cands[c].exponent - m_cands[i].exponent;
        }
        return m_cands[c].exponent;
    }

    [[nodiscard]] Span targetMatches() const { return m_target; }
    // The runs of the required names (-1 for a name the domain does not hold).
    [[nodiscard]] const std::vector<std::int32_t>& requiredGroups() const { return m_requiredGroups; }
    [[nodiscard]] std::int32_t positionOf(const PackageID_t& id) const;
    // After project: the position of the wide domain's member m, or -1 when the part lacks it.
    [[nodiscard]] std::int32_t projectedPosition(std::uint32_t m) const { return m_at[m]; }
    [[nodiscard]] std::vector<PackageIDRef_t> requiredBy(const PackageID_t& id) const;
    // The run of a name, or -1 when the domain holds no version of it.
    [[nodiscard]] std::int32_t groupOf(const Corvane::String& name) const;

private:
    Span matchInto(const PackageReference_t& ref);
    void indexPositions(const PackageIDRefSet_t& members);
    void indexRequirements(ISolverSource_t& source);
    void indexRequiredBy();
    void indexConflicts(const SolverDomain::ConflictSet& conflicts);

    SolverSourceCache& m_answers;
    std::vector<Cand> m_cands;
    std::vector<Span> m_groups;
    std::vector<Span> m_reqs;
    std::vector<std::int32_t> m_reqGroups;
    std::vector<std::uint32_t> m_matchFlat;
    std::vector<std::uint32_t> m_requiredByFlat;
    std::vector<std::uint32_t> m_conflictFlat;
    std::vector<Span> m_repls;
    std::vector<std::uint32_t> m_replacing;
    Span m_target;
    std::vector<std::int32_t> m_requiredGroups;
    std::vector<std::int32_t> m_at;          // project's positions by wide position
    std::vector<std::int32_t> m_groupOfName; // project's runs by wide name
};

} // namespace TrmSetup
