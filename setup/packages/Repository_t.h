// Repository_t: package records in memory, keyed by identity (names ascending, newest version first),
// with the source location each one was loaded from. It is the remote repository filled from the source
// list, or the index of one repository folder. It owns its records; inserting never replaces an entry.
#pragma once

#include "framework/core/CodeLocation.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/LimitedInput.h"
#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageMap.h"

namespace TrmSetup
{

class Repository_t : public ISolverSource_t
{
public:
    // The installer version records are checked against when merged.
    static const wchar_t* const installerVersion; // the project's version (InstallerVersion.h)
    // The source location of metapackages (they have no archive).
    static const wchar_t* const metapackageSource; // "\metapackages\"

    Repository_t() = default;
    Repository_t(const Repository_t&) = default;
    Repository_t& operator=(const Repository_t&) = default;
    ~Repository_t() noexcept(false) override = default;

    // Candidates of the reference's name, newest first; the n-th version (from 0) weighs 0.5^n whether
    // or not the earlier ones matched.
    void findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate) override;
    // The record's lists; an identity the repository lacks raises InvalidParamException.
    const RefList& getRequired(const PackageID_t& id) override;
    const RefList& getConflicts(const PackageID_t& id) override;
    const RefList& getReplaces(const PackageID_t& id) override;
    const RefList& getTriggers(const PackageID_t& id) override;

    // Inserts the record and its source; entries already present stay.
    void addPackage(const PackageID_t& id, const PackageRecord_t& record, const Corvane::String& source);

    // The index ("packages"): load empties the package map first (the source map stays).
    void load(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& input);
    void save(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output) const;

    // Loads the whole stream into a scratch repository, then merges it: a stream that fails part-way
    // merges nothing.
    void loadAndMerge(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& input,
                      const Corvane::String& source);
    // Takes every entry of other that this installer can handle; the first source of an identity wins.
    void merge(const Repository_t& other, const Corvane::String& source);

    // The source location of a package, or an empty String.
    [[nodiscard]] Corvane::String getSource(const PackageID_t& id) const;
    // The source, a separator, "extra", a separator and the package name.
    [[nodiscard]] Corvane::String getExtraLocation(const PackageID_t& id) const;
    // One candidate per package of this repository, weighted 0.5^k for k newer versions the source offers.
    [[nodiscard]] PackageIDRefSet_t rankUpdates(ISolverSource_t& source) const;

    // Loads the index of every source of the list (and of its beta folder when beta is set), logging the
    // sources that fail, then adds the metapackages. The "$" of a line is the program's folder. An index
    // that sends more, or more slowly, than the limits allow is a source that fails.
    void loadFromSourcelist(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& list, bool beta,
                            const Corvane::String& indexName,
                            const Corvane::LimitedInput::Limits& limits = {});
    // The same with the program's full file name given instead of the running application's.
    void loadFromSourcelist(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& list, bool beta,
                            const Corvane::String& indexName, const Corvane::String& programPath,
                            const Corvane::LimitedInput::Limits& limits = {});
    // A metapackage for every name and version packages implement, requiring one of them
    // (MetapackageImplementers says which).
    void createMetapackages();

    PackageMap_t packages;
    SourceMap_t sources;

protected:
    // The entry of an identity; InvalidParamException(1, prefix + identity) raised at site when absent.
    const PackageRecord_t& recordOf(const PackageID_t& id, const Corvane::CodeLocation& site,
                                    const wchar_t* prefix) const;
};

} // namespace TrmSetup
