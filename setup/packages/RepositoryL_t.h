// RepositoryL_t: the local repository of an installation folder: the installed packages, the names
// installed on request (manualPkgs), the names scheduled for a later update (postponed) and the uninstall
// folder, which holds the copied scripts of every installed package under the names in its record.
#pragma once

#include <cstdint>

#include "setup/packages/Repository_t.h"

namespace TrmSetup
{

class RepositoryL_t : public Repository_t
{
public:
    // uninstallFolder: the "uninstall" folder of the installation folder.
    explicit RepositoryL_t(const Corvane::String& uninstallFolder);
    ~RepositoryL_t() noexcept(false) override = default;

    // The state file ("repository", "manualPkgs", "postponed"). A record the load refuses ends it with the
    // refusal (which names the package and the field): dropped, it would be lost at the next save and its
    // files would stay untracked. The marked names without an installed package become pending.
    void load(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& input);
    // Drops from manualPkgs every name that neither an installed package, comingBack nor pending bears,
    // then writes the state file.
    void save(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);

    // The marks of installed packages: what the solver keeps (a pending name has no package to keep).
    [[nodiscard]] NameSet_t installedMarks() const;
    // A plan ended before it was done: the marked names of comingBack whose packages are not installed
    // become pending.
    void keepMarksComingBack();

    // Records an installed package: its scripts are copied from unpackedFolder into the uninstall folder
    // as "<identity file name>.<script>"; where one of these names is taken (held by another record, or a
    // file of the folder that this identity's record does not name; compared as the file system may
    // compare them, TakenNames_t), as "<identity file name>-<n>.<script>" with the first n from 2 at which
    // none is. The record keeps the names. A script name that is no plain file name raises before anything
    // is copied. An identity already present keeps its record. The name leaves postponed and pending.
    void addPackage(const PackageID_t& id, const PackageRecord_t& record,
                    const Corvane::String& unpackedFolder);
    // Removes every installed version the reference matches, with its copied scripts.
    void removeVersionsOf(const PackageReference_t& reference);
    // Removes one installed package with its copied scripts; the name leaves postponed.
    void removePackage(const PackageRecord_t& record, const PackageID_t& id);
    // Deletes the copied scripts of id's record; each failure is logged and the next file is tried. Names
    // that are no plain file names are logged and never touched, nor is a copy that the record of another
    // identity names too (states saved before copies got names of their own may share one).
    void removePackageFiles(const PackageID_t& id, const PackageRecord_t& record);

    [[nodiscard]] const Corvane::String& getUninstallFolder() const { return uninstallFolder; }

    NameSet_t manualPkgs;
    NameSet_t postponed;
    // Names that the running plan installs later: their marks outlast the saves in between (a reinstall
    // removes a package before it comes back). Empty outside plan execution.
    NameSet_t comingBack;
    // Marked names whose packages a plan took away and did not bring back (a reinstall that did not
    // finish): they stay wanted through every save until their package is installed again, or the mark or
    // this entry is taken away (--unset-manual, an uninstall of the name). Saved as marks like the others.
    NameSet_t pending;

private:
    // The identity of another record than id's that names the copy name (the same file), or null.
    [[nodiscard]] const PackageID_t* otherRecordNaming(const PackageID_t& id,
                                                       const Corvane::String& name) const;
    // The number of the copy names of addPackage (1: unnumbered).
    std::uint32_t freeCopyNumber(const PackageID_t& id, const PackageRecord_t& record);

    Corvane::String uninstallFolder;
};

} // namespace TrmSetup
