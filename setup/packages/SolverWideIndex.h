// SolverWideIndex: every package a solver has met, kept from one plan to the next: each member's
// requirements with the members they match, its conflict partners among the members (kept both ways), and,
// once a plan follows a requirement, the candidates the source reports for it; the members ranked in set
// order. A member's relation lists are read when it joins; the source's candidates for a requirement only
// when asked, so that a plan costs what it reaches (SolverPart). Holds identities by pointer into the
// source's maps.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/SolverHashSlots.h"
#include "setup/packages/SolverPositionPool.h"
#include "setup/packages/SolverPositions.h"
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
    // A member of a plan's part: its position here, and the identity and weight the part gives it.
    struct Kept
    {
        std::uint32_t position;
        PackageIDRef_t as;
    };
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    explicit SolverWideIndex(SolverSourceCache& answers) : m_answers(answers) {}

    void clear();
    // Changes with every clear(): a position of one epoch means nothing in another.
    [[nodiscard]] std::uint64_t epoch() const { return m_epoch; }
    // The member of the identity (the same object, or an equal identity); a new one joins with its
    // requirements and conflicts read and matched against the members, and the weight given.
    std::uint32_t join(const PackageIDRef_t& candidate, ISolverSource_t& source);
    std::int32_t find(const PackageID_t* id);
    // join() for the members of a state in its order, between beginState() and endState(): a member the
    // last state walked held at about the same place is known by its address without a lookup.
    void beginState()
    {
        m_lastAt = 0;
        m_walked.clear();
    }
    std::uint32_t joinStateMember(const PackageIDRef_t& member, ISolverSource_t& source);
    void endState()
    {
        m_lastState.swap(m_walked);
        m_seedAt = 0;
    }
    // join() for the members of another set in order after endState(), most of them the state's.
    std::uint32_t joinSeedMember(const PackageIDRef_t& member, ISolverSource_t& source)
    {
        return joinAlong(member, source, m_lastState, m_seedAt);
    }
    // The candidates the source reports for requirement r, joined as members; asked once, and once for
    // requirements the source answers with the same list. Positions reportsBegin(r) to reportsEnd(r) of
    // report().
    void loadReports(std::uint32_t r, ISolverSource_t& source);
    [[nodiscard]] std::uint32_t reportsBegin(std::uint32_t r) const { return m_reqs[r].reportBegin; }
    [[nodiscard]] std::uint32_t reportsEnd(std::uint32_t r) const { return m_reqs[r].reportEnd; }
    [[nodiscard]] const Report& report(std::uint32_t k) const { return m_reports[k]; }
    // The first requirement of m for which no source offers anything, or none; asked once per member.
    std::uint32_t missing(std::uint32_t m, ISolverSource_t& source);
    // Ranks the members that joined since the last ranking in set order.
    void rank();
    void sortKept(std::vector<Kept>& kept) const;

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_members.size()); }
    [[nodiscard]] std::uint32_t reqCount() const { return static_cast<std::uint32_t>(m_reqs.size()); }
    [[nodiscard]] std::uint32_t nameCount() const { return static_cast<std::uint32_t>(m_names.size()); }
    // The name a member has (equal for the versions of one name).
    [[nodiscard]] std::uint32_t nameOf(std::uint32_t m) const { return m_members[m].name; }
    [[nodiscard]] std::uint32_t reqBegin(std::uint32_t m) const { return m_members[m].reqBegin; }
    [[nodiscard]] std::uint32_t reqEnd(std::uint32_t m) const { return m_members[m].reqEnd; }
    // Requirement r's matches among the members, in no order.
    [[nodiscard]] const SolverPositions& matches(std::uint32_t r) const { return m_reqs[r].matches; }
    [[nodiscard]] bool matchesMember(std::uint32_t r, std::uint32_t m) const;
    // The requirements m matches, in order.
    [[nodiscard]] const SolverPositions& matchedBy(std::uint32_t m) const { return m_members[m].matchedBy; }
    [[nodiscard]] const PackageReference_t& refOf(std::uint32_t r) const { return *m_reqs[r].ref; }
    // The name requirement r asks for, and the member it belongs to.
    [[nodiscard]] std::uint32_t reqName(std::uint32_t r) const { return m_reqs[r].name; }
    [[nodiscard]] std::uint32_t ownerOf(std::uint32_t r) const { return m_reqOwners[r]; }
    // m's conflict partners, in no order.
    [[nodiscard]] const SolverPositions& partners(std::uint32_t m) const { return m_members[m].partners; }
    [[nodiscard]] const PackageID_t& idOf(std::uint32_t m) const { return *m_members[m].id; }
    [[nodiscard]] double weightOf(std::uint32_t m) const { return m_members[m].weight; }
    // Of two members of one name, a's version is newer than b's (PackageID_t::compare below zero: the
    // newest version first).
    [[nodiscard]] bool newerThan(std::uint32_t a, std::uint32_t b) const
    {
        return m_members[a].versionRank < m_members[b].versionRank;
    }
    // What m replaces, asked once; and the name of each entry (none for a name not met yet), looked up
    // again only when names joined since.
    const ISolverSource_t::RefList& replacesOf(std::uint32_t m, ISolverSource_t& source);
    const std::vector<std::uint32_t>& replacedNames(std::uint32_t m, ISolverSource_t& source);
    // m's place in set order (of one name, the older version first); valid after rank().
    [[nodiscard]] std::uint32_t rankOf(std::uint32_t m) const { return m_members[m].rank; }
    // The members of name n.
    [[nodiscard]] const SolverPositions& membersOf(std::uint32_t n) const { return m_names[n].members; }
    // The name's index, or none when no member or requirement has it.
    [[nodiscard]] std::uint32_t nameNamed(const Corvane::String& name) const;

private:
    struct Member
    {
        const PackageID_t* id = nullptr;
        double weight = 1.0;
        std::uint32_t name = 0;
        std::uint32_t rank = 0;
        std::uint32_t reqBegin = 0;
        std::uint32_t reqEnd = 0;
        std::uint32_t missing = none;
        std::uint32_t versionRank = 0; // among its name's members, the newest 0, equal versions alike
        bool missingAsked = false;
        std::uint32_t walkedAt = none; // its place in the last state walk that held it
        const ISolverSource_t::RefList* replaces = nullptr;
        std::uint32_t replacedNamesAt = none; // the name count when replacedNames was looked up
        std::vector<std::uint32_t> replacedNames;
        SolverPositions partners;
        SolverPositions matchedBy;
    };
    struct Req
    {
        const PackageReference_t* ref = nullptr; // its owner is in m_reqOwners
        std::uint32_t name = 0;
        bool reported = false;
        std::uint32_t reportBegin = 0;
        std::uint32_t reportEnd = 0;
        SolverPositions matches;
    };
    struct Con
    {
        const PackageReference_t* ref = nullptr;
        std::uint32_t owner = 0;
    };
    struct Name
    {
        Corvane::String text;
        SolverPositions members;
        SolverPositions byVersion; // the members, the newest version first
        SolverPositions reqs;      // requirements on the name
        SolverPositions cons;      // conflicts on the name
    };
    static bool sameIdentity(const PackageID_t& a, const PackageID_t& b);
    std::uint32_t nameIndex(const Corvane::String& name);
    // The name of that text, whose hash is given, or none.
    [[nodiscard]] std::uint32_t nameHashed(std::size_t hash, const Corvane::String& name) const;
    void pair(std::uint32_t a, std::uint32_t b);
    void rankVersion(std::uint32_t m);
    struct Walked;
    std::uint32_t joinAlong(const PackageIDRef_t& member, ISolverSource_t& source,
                            const std::vector<Walked>& walk, std::size_t& at);
    static std::size_t textHash(const Corvane::String& text);
    static std::size_t identityHash(const PackageID_t& id);

    SolverSourceCache& m_answers;
    SolverPositionPool m_pool; // the blocks of the lists below
    std::uint64_t m_epoch = 0;
    std::vector<Member> m_members;
    std::vector<Req> m_reqs;
    std::vector<std::uint32_t> m_reqOwners; // of each requirement, packed for the part's walks
    std::vector<Con> m_cons;
    std::vector<Report> m_reports;
    // The reports made, by the source cache's candidate list they were made from.
    struct ReportRun
    {
        const std::vector<PackageIDRef_t>* candidates;
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<ReportRun> m_reportRuns;
    SolverHashSlots m_reportsOf; // m_reportRuns by the list's address
    std::vector<Name> m_names;
    SolverHashSlots m_nameSlots;         // names by their text's hash
    SolverHashSlots m_byAddress;         // members by the address of an identity object met for them
    SolverHashSlots m_byIdentity;        // members by their identity's hash
    std::vector<std::uint32_t> m_byRank; // members in set order
    // rank's and sortKept's work lists, kept for their room.
    std::vector<std::uint32_t> m_joined;
    std::vector<std::uint32_t> m_merged;
    mutable std::vector<std::uint32_t> m_slot;
    mutable std::vector<Kept> m_ordered;
    struct Walked
    {
        const PackageID_t* id;
        std::uint32_t position;
    };
    std::vector<Walked> m_lastState; // the members of the last state walked, in its order
    std::vector<Walked> m_walked;
    std::size_t m_lastAt = 0;
    std::size_t m_seedAt = 0;
};

} // namespace TrmSetup
