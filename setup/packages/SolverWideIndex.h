// SolverWideIndex: the rules over the wide domain kept from one plan to the next, grown as the domain
// grows: members in the order they joined with their rank in set order, each requirement with the members
// it matches and the candidates the source reported for it, and conflict partners. closureOf gives the part
// of it that a domain built for one start and target alone would hold, for SolverIndex::project. Holds
// identities by pointer, as the domain does.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/SolverDomain.h"
#include "setup/packages/SolverSourceCache.h"

namespace TrmSetup
{

class SolverWideIndex
{
public:
    struct Report
    {
        std::uint32_t position;
        double weight;
    };
    // A member of the part: its position here, and the identity and weight a build of the part gives it.
    struct Kept
    {
        std::uint32_t position;
        PackageIDRef_t as;
    };

    explicit SolverWideIndex(SolverSourceCache& answers) : m_answers(answers) {}

    void clear();
    // Takes in the members that joined the domain; false when a reported candidate is not a member.
    bool add(const SolverDomain& domain, const std::vector<const PackageID_t*>& joined,
             ISolverSource_t& source);
    // Ranks the members in the domain's set order; false when the two differ.
    bool rank(const PackageIDRefSet_t& members);
    // The domain build's closure again: the start with its weights, the target's candidates, then every
    // candidate reported for a requirement of a member; each keeps the smallest weight seen and the
    // identity that brought it (the start's unless a smaller weight was reported). In the order reached
    // (sortKept puts it in set order); false when a start member or a candidate is not a member here.
    bool closureOf(const PackageIDRefSet_t& start, const std::vector<PackageIDRef_t>& candidates,
                   std::vector<Kept>& kept);
    void sortKept(std::vector<Kept>& kept) const;

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_members.size()); }
    // The run of names a member belongs to (equal for the versions of one name).
    [[nodiscard]] std::uint32_t nameOf(std::uint32_t m) const { return m_members[m].name; }
    [[nodiscard]] std::uint32_t reqBegin(std::uint32_t m) const { return m_members[m].reqBegin; }
    [[nodiscard]] std::uint32_t reqEnd(std::uint32_t m) const { return m_members[m].reqEnd; }
    // Requirement r's matches, in no order.
    [[nodiscard]] const std::vector<std::uint32_t>& matches(std::uint32_t r) const
    {
        return m_reqs[r].matches;
    }
    // m's conflict partners, in no order.
    [[nodiscard]] const std::vector<std::uint32_t>& partners(std::uint32_t m) const
    {
        return m_members[m].partners;
    }
    [[nodiscard]] const PackageID_t& idOf(std::uint32_t m) const { return *m_members[m].id; }
    // m's place in the domain's set order (of one name, the older version first).
    [[nodiscard]] std::uint32_t rankOf(std::uint32_t m) const { return m_members[m].rank; }
    // The member a requirement belongs to, and the requirements on m's name.
    [[nodiscard]] std::uint32_t ownerOf(std::uint32_t r) const { return m_reqs[r].owner; }
    [[nodiscard]] const std::vector<std::uint32_t>& reqsOnNameOf(std::uint32_t m) const
    {
        return m_names[m_members[m].name].reqs;
    }
    // The members of a name, none when the domain holds no version of it.
    [[nodiscard]] const std::vector<std::uint32_t>& membersNamed(const Corvane::String& name) const;
    // What the last closureOf found: the start's members (in the start's order) and the candidates, as
    // positions, and each reached member's identity and weight in the part.
    [[nodiscard]] const std::vector<std::uint32_t>& startPositions() const { return m_startAt; }
    [[nodiscard]] const std::vector<std::uint32_t>& candidatePositions() const { return m_candidateAt; }
    [[nodiscard]] const PackageIDRef_t& keptAs(std::uint32_t m) const { return m_keptAs[m]; }

private:
    struct Member
    {
        const PackageID_t* id = nullptr;
        std::uint32_t name = 0;
        std::uint32_t rank = 0;
        std::uint32_t reqBegin = 0;
        std::uint32_t reqEnd = 0;
        std::vector<std::uint32_t> partners;
    };
    struct Req
    {
        const PackageReference_t* ref = nullptr;
        std::uint32_t owner = 0;
        std::vector<std::uint32_t> matches;
        std::uint32_t reportBegin = 0;
        std::uint32_t reportEnd = 0;
    };
    struct ReportRun
    {
        std::uint32_t begin;
        std::uint32_t end;
    };
    struct Name
    {
        Corvane::String text;
        std::vector<std::uint32_t> members;
        std::vector<std::uint32_t> reqs; // requirements on the name
    };
    static bool sameIdentity(const PackageID_t& a, const PackageID_t& b);
    void rankJoined();
    std::int32_t find(const PackageID_t* id);
    std::uint32_t nameIndex(const Corvane::String& name);
    static std::size_t textHash(const Corvane::String& text);
    static std::size_t identityHash(const PackageID_t& id);

    SolverSourceCache& m_answers;
    std::vector<Member> m_members;
    std::vector<Req> m_reqs;
    std::vector<Report> m_reports;
    std::vector<ReportRun> m_memberReports; // per member, the reports of all its requirements
    std::vector<Name> m_names;
    std::unordered_multimap<std::size_t, std::uint32_t> m_nameIndex; // by the name's hash
    std::unordered_map<const PackageID_t*, std::uint32_t> m_byAddress;
    std::unordered_multimap<std::size_t, std::uint32_t> m_byIdentity; // by the identity's hash
    // closureOf's marks.
    std::vector<std::uint8_t> m_reached;
    std::vector<PackageIDRef_t> m_keptAs;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_byRank; // members in set order
    std::vector<std::uint32_t> m_startAt;
    std::vector<std::uint32_t> m_candidateAt;
};

} // namespace TrmSetup
