/*
 * Holds package records by identity, along with the location each came from, and answers the
 * solver's queries from them. A source list is worked through line by line: each index is read
 * into a temporary repository, and merge takes over the records that do not ask for a newer
 * installer. Metapackages are derived after the last source, from everything merged by then. A
 * source that fails to load is logged and passed over, while a dependency query for an unknown
 * identity raises.
 */
#include "setup/packages/Repository_t.h"

#include <utility>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/MessageImpl.h"
#include "framework/platform/AppBase.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/UrlCredentials.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/InstallerVersion.h"
#include "setup/packages/LoggedRefusals.h"
#include "setup/packages/MetapackageImplementers.h"
#include "setup/packages/PathSeparator.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/SourceListReader_t.h"
#include "setup/packages/StateFile.h"
#include "setup/packages/Versions.h"
#include "setup/packages/Writer_t.h"

using namespace Corvane;

namespace TrmSetup
{

const wchar_t* const Repository_t::installerVersion = installerVersionText;
const wchar_t* const Repository_t::metapackageSource = L"\\metapackages\\";

// Shared lookup of the four list getters; site and prefix come from the caller, so the error names
// the query that failed. The result refers into the map, as do the lists the getters return from
// it, and is valid only as long as the entry stays.
const PackageRecord_t& Repository_t::recordOf(const PackageID_t& id, const CodeLocation& site,
                                              const wchar_t* prefix) const
{
    const PackageMap_t::Pair* entry = packages.find(id);
    if (entry == nullptr)
        throw InvalidParamException(site, 1, String(prefix + id.toString()));
    return entry->value;
}

void Repository_t::findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate)
{
    double weight = 1.0;
    for (PackageNameIter it(packages, reference.name); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        if (reference.match(entry.key))
            onCandidate(PackageIDRef_t(&entry.key, weight));
        // Halved for versions that do not match too, so a weight tells the place among all
        // versions of the name. With three versions of which the first does not match, the
        // callback gets 0.5 and 0.25.
        weight *= 0.5;
    }
}

const ISolverSource_t::RefList& Repository_t::getRequired(const PackageID_t& id)
{
    return recordOf(id, CORVANE_LOC("TrmSetup::Repository_t::getRequired"),
                    L"Required package is not found: ")
        .depends;
}

const ISolverSource_t::RefList& Repository_t::getConflicts(const PackageID_t& id)
{
    return recordOf(id, CORVANE_LOC("TrmSetup::Repository_t::getConflicts"),
                    L"Conflict package is not found: ")
        .conflicts;
}

const ISolverSource_t::RefList& Repository_t::getReplaces(const PackageID_t& id)
{
    return recordOf(id, CORVANE_LOC("TrmSetup::Repository_t::getReplaces"),
                    L"Replaces package is not found: ")
        .replaces;
}

const ISolverSource_t::RefList& Repository_t::getTriggers(const PackageID_t& id)
{
    return recordOf(id, CORVANE_LOC("TrmSetup::Repository_t::getTriggers"),
                    L"Triggers package is not found: ")
        .triggers;
}

void Repository_t::addPackage(const PackageID_t& id, const PackageRecord_t& record, const String& source)
{
    packages.insert(id, record);
    sources.insert(id, source);
}

void Repository_t::load(const RefCntPtr<ISeqFileHandle>& input)
{
    LogObject log(CORVANE_LOC("TrmSetup::Repository_t::load"));
    LoggedRefusals refusals(log);
    Reader_t reader(input);
    loadIndex(reader, packages, refusals);
}

void Repository_t::save(const RefCntPtr<ISeqFileHandle>& output) const
{
    Writer_t writer(output);
    saveIndex(writer, packages);
    writer.flush();
}

void Repository_t::loadAndMerge(const RefCntPtr<ISeqFileHandle>& input, const String& source)
{
    // Read into a repository of its own, so that a load that raises has merged nothing.
    Repository_t loaded;
    loaded.load(input);
    merge(loaded, source);
}

void Repository_t::merge(const Repository_t& other, const String& source)
{
    const String ownVersion(installerVersion);
    for (PackageMap_t::Iterator it = other.packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        // An empty installer field sets no demand. For an installer of version 2.0, a record
        // asking for 2.1 is left out and one asking for 2.0 is taken.
        if (!entry.value.installer.isEmpty() && compareVersions(entry.value.installer, ownVersion) > 0)
            continue;
        packages.insert(entry.key, entry.value);
        // Stored under the same key as the record, which is how getSource finds the location
        // later.
        sources.insert(entry.key, source);
    }
}

String Repository_t::getSource(const PackageID_t& id) const
{
    const SourceMap_t::Pair* entry = sources.find(id);
    // An unknown identity gives an empty string here, not an error as in recordOf.
    return entry != nullptr ? entry->value : String();
}

String Repository_t::getExtraLocation(const PackageID_t& id) const
{
    // A source of D:\repo and a package named tool give D:\repo\extra\tool. The version takes no
    // part, so all versions from one source share this location.
    return String(appendPathSeparator(String(appendPathSeparator(getSource(id)) + L"extra")) + id.name);
}

// Weighs each installed package by how far it is behind: 1.0 is halved for every newer version the
// source offers. With 1.0 installed and 1.0, 1.1 and 2.0 on offer, two are newer and the weight is
// 0.25; an up-to-date package keeps 1.0. The set points at the keys of this repository and must
// not outlive them.
PackageIDRefSet_t Repository_t::rankUpdates(ISolverSource_t& source) const
{
    PackageIDRefSet_t ranked;
    for (PackageMap_t::Iterator it = packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        struct Count
        {
            const String* version;
            double* weight;
            void operator()(const PackageIDRef_t& candidate) const
            {
                if (compareVersions(candidate.id->version, *version) > 0)
                    *weight *= 0.5;
            }
        };
        double weight = 1.0;
        // Count writes through a pointer, so the result reaches weight even though the callback
        // holds its own Count.
        MessageImpl<Count, void, const PackageIDRef_t&> onCandidate(Count{&entry.key.version, &weight});
        source.findCandidates(PackageReference_t(entry.key.name, PackageReference_t::relGreaterEq, String()),
                              onCandidate);
        ranked.insert(PackageIDRef_t(&entry.key, weight));
    }
    return ranked;
}

namespace
{

// The source a line names: "$" stands for the folder of the program (its file name cut before the last
// backslash). programPath is looked up on the first "$" line when not given.
String resolveSource(const String& line, const String* givenProgramPath)
{
    if (line.getLength() == 0 || line.getData()[0] != L'$')
        return line;
    const String programPath =
        givenProgramPath != nullptr ? *givenProgramPath : String(AppBase::current().getProgramPath());
    // For C:\App\setup.exe the loop stops at 7, just behind the last backslash. The backslash is
    // then left out as well, so the line "$\packages" becomes C:\App\packages.
    std::size_t cut = programPath.getLength();
    while (cut != 0 && programPath.getData()[cut - 1] != L'\\')
        --cut;
    // Without a backslash there is no folder to name, and cut - 1 below would wrap around.
    if (cut == 0)
        throw ErrorMessageException(CORVANE_LOC("TrmSetup::Repository_t::loadFromSourcelist"),
                                    String(L"Invalid application name: " + programPath));
    return String(ConstStringT<wchar_t>(programPath.getData(), cut - 1) +
                  ConstStringT<wchar_t>(line.getData() + 1, line.getLength() - 1));
}

// Loads the index of a source location and merges it. The whole index is read before anything is
// merged, and an index without any content (a body cut before its first byte) fails like a cut one. The
// reader takes the index through a buffer, from a source held to the limits.
void mergeSourceIndex(Repository_t& repository, const String& location, const String& indexName,
                      const LimitedInput::Limits& limits)
{
    const String path(appendPathSeparator(location) + indexName);
    Repository_t loaded;
    {
        LogObject log(CORVANE_LOC("TrmSetup::Repository_t::load"));
        LoggedRefusals refusals(log);
        // The real path opens the file, but messages get the form with its credentials hidden, as
        // a location may be a URL that carries them.
        const RefCntPtr<ISeqFileHandle> limited(new LimitedInput(
            getFileService().openSeqFile(path.getConstStr(), WindowsFileService::fileOpenRead, 0),
            hideUrlCredentials(path), limits));
        Reader_t reader(RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(limited)));
        // An index of nothing but white space counts as empty too.
        if (!reader.skipSpace())
            throw ErrorMessageException(CORVANE_LOC("TrmSetup::Repository_t::loadFromSourcelist"),
                                        String(L"Repository index is empty: " + hideUrlCredentials(path)));
        loadIndex(reader, loaded.packages, refusals);
    }
    // Anything raised above leaves the repository as it was.
    repository.merge(loaded, location);
}

void loadSources(Repository_t& repository, const RefCntPtr<ISeqFileHandle>& list, bool beta,
                 const String& indexName, const String* programPath, const LimitedInput::Limits& limits)
{
    LogObject log(CORVANE_LOC("TrmSetup::Repository_t::loadFromSourcelist"));
    SourceListReader_t reader(list);
    String line;
    while (reader.getNext(line))
    {
        // Stands outside the try: a "$" line that cannot be resolved ends the whole load instead
        // of costing one source.
        const String source = resolveSource(line, programPath);
        try
        {
            mergeSourceIndex(repository, source, indexName, limits);
        }
        catch (const Exception& e)
        {
            log.error("Failed to load packages from: %1 (%2)")
                << hideUrlCredentials(source) << e.getOwnMessage();
            // The beta folder of a source whose main index failed is not tried.
            continue;
        }
        if (!beta)
            continue;
        try
        {
            // The beta folder itself becomes the recorded location, so getSource leads there for
            // beta packages. If its index fails, the main one stays merged.
            const String betaFolder(appendPathSeparator(source) + L"beta");
            mergeSourceIndex(repository, betaFolder, indexName, limits);
        }
        catch (const Exception& e)
        {
            log.error("No beta repository available: %1") << e.getMessage();
        }
    }
    // Done once after the loop, so that implementers from every source are seen together.
    repository.createMetapackages();
}

} // namespace

void Repository_t::loadFromSourcelist(const RefCntPtr<ISeqFileHandle>& list, bool beta,
                                      const String& indexName, const LimitedInput::Limits& limits)
{
    loadSources(*this, list, beta, indexName, nullptr, limits);
}

void Repository_t::loadFromSourcelist(const RefCntPtr<ISeqFileHandle>& list, bool beta,
                                      const String& indexName, const String& programPath,
                                      const LimitedInput::Limits& limits)
{
    loadSources(*this, list, beta, indexName, &programPath, limits);
}

void Repository_t::createMetapackages()
{
    // The new entries are gathered first, because the implementers point into packages, which
    // should not change while they are in use.
    std::vector<std::pair<PackageID_t, PackageRecord_t>> made;
    for (const MetapackageImplementer& m : metapackageImplementers(packages))
    {
        const PackageRecord_t& implementer = m.implementer->value;
        PackageRecord_t meta;
        // Ties the metapackage to exactly one version of its implementer and shuts out older
        // versions of what is implemented. If tool 3.0 implements base 2.0, the metapackage
        // depends on tool equal to 3.0 and conflicts with base below 2.0.
        meta.depends.add(PackageReference_t(m.implementer->key.name, PackageReference_t::relEqual,
                                            m.implementer->key.version));
        meta.conflicts.add(
            PackageReference_t(m.implements->name, PackageReference_t::relLess, m.implements->version));
        meta.appName = implementer.appName;
        meta.source = implementer.source;
        meta.updateMode = implementer.updateMode;
        meta.isLib = true;
        made.emplace_back(m.implemented, meta);
    }
    // A fixed marker in place of a location from the list; getSource returns it for metapackages.
    const String location(metapackageSource);
    for (const auto& m : made)
        Repository_t::addPackage(m.first, m.second, location);
}

} // namespace TrmSetup
