// ISolverSource_t: what the dependency solver asks of a package source. The repositories and the installer
// implement it; the lists returned belong to the source and stay valid while the source is unchanged.
#pragma once

#include "framework/core/IMessage.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageRecord_t.h"
#include "setup/packages/PackageReference_t.h"

namespace TrmSetup
{

class ISolverSource_t
{
public:
    using CandidateCallback = Corvane::IMessage<void, const PackageIDRef_t&>;
    using RefList = PackageRecord_t::RefList;

    // Calls onCandidate once for every package the reference matches, with the weight the source gives it.
    virtual void findCandidates(const PackageReference_t& reference,
                                const CandidateCallback& onCandidate) = 0;
    // The relation lists of a package the source holds; an unknown identity raises InvalidParamException.
    virtual const RefList& getRequired(const PackageID_t& id) = 0;
    virtual const RefList& getConflicts(const PackageID_t& id) = 0;
    virtual const RefList& getReplaces(const PackageID_t& id) = 0;
    virtual const RefList& getTriggers(const PackageID_t& id) = 0;

    virtual ~ISolverSource_t() noexcept(false) = default;
};

} // namespace TrmSetup
