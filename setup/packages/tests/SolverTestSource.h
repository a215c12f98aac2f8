// A package source over two in-memory package maps, answering as the installer does: candidates from the
// local map first, then the remote one; relations from the remote map when it holds the package. Weights
// per name: 1, 1/2, 1/4 ... newest first. Shared by the solver tests and the solver benchmark.
#pragma once

#include <initializer_list>

#include "framework/core/InvalidParamException.h"
#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/MetapackageImplementers.h"
#include "setup/packages/PackageMap.h"
#include "setup/packages/Versions.h"

namespace TrmSetup
{

class SolverTestSource : public ISolverSource_t
{
public:
    PackageMap_t local;
    PackageMap_t remote;
    unsigned findCalls = 0;
    unsigned relationCalls = 0;

    // Adds a package; references in their text form.
    static PackageRecord_t& add(PackageMap_t& repo, const wchar_t* name, const wchar_t* version,
                                std::initializer_list<const wchar_t*> depends = {},
                                std::initializer_list<const wchar_t*> conflicts = {},
                                std::initializer_list<const wchar_t*> replaces = {},
                                std::initializer_list<const wchar_t*> implements = {})
    {
        PackageRecord_t record;
        for (const wchar_t* r : depends)
            record.depends.add(PackageReference_t::parse(Corvane::String(r)));
        for (const wchar_t* r : conflicts)
            record.conflicts.add(PackageReference_t::parse(Corvane::String(r)));
        for (const wchar_t* r : replaces)
            record.replaces.add(PackageReference_t::parse(Corvane::String(r)));
        for (const wchar_t* r : implements)
            record.implements.add(PackageReference_t::parse(Corvane::String(r)));
        repo.insert(PackageID_t(Corvane::String(name), Corvane::String(version)), record);
        return repo.find(PackageID_t(Corvane::String(name), Corvane::String(version)))->value;
    }

    // A metapackage for every implemented name and version: it depends on its implementer (= version) and
    // conflicts with older versions of its own name; the implementer is chosen as the repository chooses it.
    static void createMetapackages(PackageMap_t& repo)
    {
        std::vector<std::pair<PackageID_t, PackageRecord_t>> made;
        for (const MetapackageImplementer& m : metapackageImplementers(repo))
        {
            PackageRecord_t meta;
            meta.depends.add(PackageReference_t(m.implementer->key, PackageReference_t::relEqual));
            meta.conflicts.add(
                PackageReference_t(m.implements->name, PackageReference_t::relLess, m.implements->version));
            meta.isLib = true;
            meta.source = Corvane::String(L"\\metapackages\\");
            made.emplace_back(m.implemented, meta);
        }
        for (auto& m : made)
            repo.insert(m.first, m.second);
    }

    // The installed state: every local package, weighted 1/2 per newer version the remote map offers.
    PackageIDRefSet_t installedState()
    {
        PackageIDRefSet_t state;
        for (auto it = local.getFwIter(); it.hasItems();)
        {
            auto& pair = it.getNext();
            double weight = 1.0;
            for (PackageNameIter v(remote, pair.key.name); v.hasItems();)
                if (compareVersions(v.getNext().key.version, pair.key.version) > 0)
                    weight *= 0.5;
            state.insert(PackageIDRef_t(&pair.key, weight));
        }
        return state;
    }

    void findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate) override
    {
        ++findCalls;
        offer(local, reference, onCandidate);
        offer(remote, reference, onCandidate);
    }
    const RefList& getRequired(const PackageID_t& id) override
    {
        return record(id, "Required package is not found: ").depends;
    }
    const RefList& getConflicts(const PackageID_t& id) override
    {
        return record(id, "Conflict package is not found: ").conflicts;
    }
    const RefList& getReplaces(const PackageID_t& id) override
    {
        return record(id, "Replaces package is not found: ").replaces;
    }
    const RefList& getTriggers(const PackageID_t& id) override
    {
        return record(id, "Triggers package is not found: ").triggers;
    }

private:
    static void offer(PackageMap_t& repo, const PackageReference_t& reference,
                      const CandidateCallback& onCandidate)
    {
        double weight = 1.0;
        for (PackageNameIter it(repo, reference.name); it.hasItems();)
        {
            auto& pair = it.getNext();
            if (reference.match(pair.key))
                onCandidate(PackageIDRef_t(&pair.key, weight));
            weight *= 0.5;
        }
    }

    PackageRecord_t& record(const PackageID_t& id, const char* prefix)
    {
        ++relationCalls;
        if (auto* p = remote.find(id))
            return p->value;
        if (auto* p = local.find(id))
            return p->value;
        static const char* const fn = "TrmSetup::SolverTestSource::record";
        throw Corvane::InvalidParamException(CORVANE_LOC(fn), 1,
                                             Corvane::String(Corvane::String(prefix) + id.toString()));
    }
};

} // namespace TrmSetup
