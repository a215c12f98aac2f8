/*
 * Keeps the records, marks and copied scripts of an installation in step. State is loaded through
 * a Reader_t and saved through a Writer_t; in between, adding a package copies its scripts before
 * its record enters the map, and removing one deletes the files before the record goes. Script
 * names in the map are therefore names within the uninstall folder, not those of the unpacked
 * package. A mark without an installed package outlasts a save only through comingBack or pending,
 * so keepMarksComingBack has to run while comingBack is still filled.
 */
#include "setup/packages/RepositoryL_t.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "framework/core/AsciiCase.h"
#include "framework/platform/FileIdentity.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/PackageCheck.h"
#include "setup/packages/PathSeparator.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/StateFile.h"
#include "setup/packages/TakenNames_t.h"
#include "setup/packages/Writer_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

String inFolder(const String& folder, const String& name)
{
    return String(appendPathSeparator(folder) + name);
}

// The installation's own records are never dropped: a refused one ends the load.
class RefusalEndsLoad : public IRecordErrorSink
{
public:
    void recordRefused(const PackageID_t&, const Exception& reason) override { reason.throwCopy(); }
};

} // namespace

RepositoryL_t::RepositoryL_t(const String& uninstallFolderPath) : uninstallFolder(uninstallFolderPath) {}

void RepositoryL_t::load(const RefCntPtr<ISeqFileHandle>& input)
{
    RefusalEndsLoad refusals;
    Reader_t reader(input);
    pending.clear();
    loadState(reader, packages, manualPkgs, postponed, refusals);
    // A save keeps no other marks of packages that are not installed: these are what an unfinished plan
    // took away.
    for (NameSet_t::Iterator it = manualPkgs.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        // An iterator without items means that no version of the name is installed.
        if (!PackageNameIter(packages, name).hasItems())
            pending.insert(name);
    }
}

void RepositoryL_t::save(const RefCntPtr<ISeqFileHandle>& output)
{
    NameSet_t requested;
    // The swap leaves manualPkgs empty, to be refilled only with names that were marked before.
    // With marks a, b and c, where a is installed, b is in pending and c is in neither place nor
    // in comingBack, a and b are written and c is dropped.
    requested.swap(manualPkgs);
    for (PackageMap_t::Iterator it = packages.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext().key.name;
        if (requested.find(name) != nullptr)
            manualPkgs.insert(name);
    }
    for (const NameSet_t* kept : {&comingBack, &pending})
    {
        for (NameSet_t::Iterator it = kept->getFwIter(); it.hasItems();)
        {
            const String& name = it.getNext();
            if (requested.find(name) != nullptr)
                manualPkgs.insert(name);
        }
    }
    Writer_t writer(output);
    saveState(writer, packages, manualPkgs, postponed);
    writer.flush();
}

NameSet_t RepositoryL_t::installedMarks() const
{
    NameSet_t marks;
    for (NameSet_t::Iterator it = manualPkgs.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        if (PackageNameIter(packages, name).hasItems())
            marks.insert(name);
    }
    return marks;
}

void RepositoryL_t::keepMarksComingBack()
{
    for (NameSet_t::Iterator it = comingBack.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        // The mark is tested as well, because a plan also reinstalls packages nobody asked for by
        // name; those must not turn into wanted ones.
        if (manualPkgs.find(name) != nullptr && !PackageNameIter(packages, name).hasItems())
            pending.insert(name);
    }
}

void RepositoryL_t::addPackage(const PackageID_t& id, const PackageRecord_t& record,
                               const String& unpackedFolder)
{
    // Script names become paths in two folders: only plain file names pass.
    checkPackage(id, record);
    // The renaming below happens in this copy; the caller's record keeps the script names of the
    // unpacked package.
    PackageRecord_t installed(record);
    const std::uint32_t number = freeCopyNumber(id, record);
    const String stem(id.toFileName());
    for (String& script : installed.scripts)
    {
        if (script.isEmpty())
            continue;
        const String copyName(numberedFileName(stem, number, script));
        getFileService().copy(inFolder(unpackedFolder, script).getConstStr(),
                              inFolder(uninstallFolder, copyName).getConstStr(), true);
        // Renamed only after the copy, since until then the old name is what finds the source
        // file.
        script = copyName;
    }
    // Reached only when every script was copied: a copy that raises leaves the map, postponed and
    // pending as they were.
    packages.insert(id, installed);
    postponed.erase(id.name);
    pending.erase(id.name);
}

// Collects the script names of all other records, then tries 1, 2, 3 and so on until none of this
// package's copy names is taken. The number is shared by all its scripts: if only the name for the
// second script is taken at 1, the first one moves to "-2" with it. A package without scripts gets
// 1 at once.
std::uint32_t RepositoryL_t::freeCopyNumber(const PackageID_t& id, const PackageRecord_t& record)
{
    TakenNames_t others;
    const PackageRecord_t* own = nullptr;
    for (PackageMap_t::Iterator it = packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        if (entry.key == id)
            own = &entry.value;
        else
            for (const String& script : entry.value.scripts)
                if (!script.isEmpty())
                    others.add(script);
    }
    // A file that no record names (a copy whose record was never saved, one that could not be deleted) may
    // still be somebody's: it stays. The present record's own copies are renewed in place.
    const auto isOwn = [own](const String& name)
    {
        if (own != nullptr)
            for (const String& script : own->scripts)
                if (equalsAsciiNoCase(script.getConstStr(), name.getConstStr()))
                    return true;
        return false;
    };
    WindowsFileService& files = getFileService();
    const String stem(id.toFileName());
    for (std::uint32_t number = 1;; ++number)
    {
        bool free = true;
        for (const String& script : record.scripts)
        {
            if (script.isEmpty())
                continue;
            const String name(numberedFileName(stem, number, script));
            // A name of another record counts as taken even when its file is missing; the folder
            // is asked only about names that the present record does not hold.
            if (others.holds(name.getConstStr()) ||
                (!isOwn(name) && files.canOpenFile(inFolder(uninstallFolder, name).getConstStr(),
                                                   IFileIOServices::fileExists)))
            {
                free = false;
                break;
            }
        }
        if (free)
            return number;
    }
}

void RepositoryL_t::removeVersionsOf(const PackageReference_t& reference)
{
    // Identities are copied out first, so that no entry is erased while the iterator walks over it
    // and each id outlives its entry.
    std::vector<PackageID_t> matching;
    for (PackageNameIter it(packages, reference.name); it.hasItems();)
    {
        const PackageID_t& id = it.getNext().key;
        if (reference.match(id))
            matching.push_back(id);
    }
    for (const PackageID_t& id : matching)
    {
        const PackageMap_t::Pair* entry = packages.find(id);
        removePackageFiles(id, entry->value);
        packages.erase(id);
    }
}

void RepositoryL_t::removePackage(const PackageRecord_t& record, const PackageID_t& id)
{
    // The arguments may be the map's own entry: keep copies past the erase.
    const PackageID_t identity(id);
    // This has to come before the erase: record may be the map's own entry, which the erase
    // destroys.
    removePackageFiles(identity, record);
    packages.erase(identity);
    postponed.erase(identity.name);
}

// Compares names first and asks the volume only for pairs that differ but may still be one file.
// The entry of id itself is passed over; otherwise every script would find its own record and no
// copy would ever be deleted.
const PackageID_t* RepositoryL_t::otherRecordNaming(const PackageID_t& id, const String& name) const
{
    std::optional<FileIdentity> file;
    bool identified = false;
    for (PackageMap_t::Iterator it = packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        if (entry.key == id)
            continue;
        for (const String& script : entry.value.scripts)
        {
            if (script.isEmpty() || !mayNameOneFile(script.getConstStr(), name.getConstStr()))
                continue;
            if (equalsAsciiNoCase(script.getConstStr(), name.getConstStr()))
                return &entry.key;
            // Beyond A-Z only the volume knows whether the two names are one file.
            if (!identified)
            {
                // Looked up at most once per call; the flag also keeps a lookup without a result
                // from being repeated. Without an identity for this file, the test below fails
                // before the other file is looked at.
                file = fileIdentity(inFolder(uninstallFolder, name).getConstStr());
                identified = true;
            }
            if (file && file == fileIdentity(inFolder(uninstallFolder, script).getConstStr()))
                return &entry.key;
        }
    }
    return nullptr;
}

void RepositoryL_t::removePackageFiles(const PackageID_t& id, const PackageRecord_t& record)
{
    LogObject log(CORVANE_LOC("TrmSetup::RepositoryL_t::removePackageFiles"));
    for (const String& script : record.scripts)
    {
        if (script.isEmpty())
            continue;
        // A name with a path in it would lead the delete out of the uninstall folder.
        if (!isPlainPathComponent(script.getConstStr()))
        {
            log.error("Script name is not a plain file name, not removed: '%1'") << script;
            continue;
        }
        // States saved by older versions may give two records one copy: it goes with the last of them.
        if (const PackageID_t* other = otherRecordNaming(id, script))
        {
            log.info("'%1' stays: the record of '%2' names it too") << script << other->toString();
            continue;
        }
        try
        {
            getFileService().remove(inFolder(uninstallFolder, script).getConstStr());
        }
        catch (const Exception& e)
        {
            // The callers erase the record even after a failure here, so the file may stay behind
            // unnamed; freeCopyNumber finds it in the folder and steps past its name.
            log.error("%1") << e.getMessage();
        }
    }
}

} // namespace TrmSetup
