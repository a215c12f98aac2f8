#include "setup/packages/StateFile.h"

#include <cstring>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Serializer.h"
#include "setup/packages/PackageCheck.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

using ReadSer = Serializer<Reader_t>;
using WriteSer = Serializer<Writer_t>;

bool sameName(ConstStringT<char> a, const char* b)
{
    const std::size_t n = std::strlen(b);
    return a.getLength() == n && (n == 0 || std::memcmp(a.getData(), b, n) == 0);
}

// Index of the name in the list, or -1.
int indexOf(ConstStringT<char> name, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (sameName(name, names[i]))
            return i;
    return -1;
}

[[noreturn]] void raise(const char* function, const String& text)
{
    throw ErrorMessageException(CORVANE_LOC(function), text);
}

// Visits the sections of a run, whatever their order, up to the first token that is no section header:
// a known one (index into names) goes to read(index) with its header still pending, an unknown one is
// skipped whole. A name met twice raises. Returns the mask of the names met.
template <class Read>
unsigned readSectionsByName(Reader_t& reader, const char* const* names, int count, const char* function,
                            Read read)
{
    unsigned seen = 0;
    for (;;)
    {
        // Probe with the empty name: any other header stays pending and tells its name.
        ConstStringT<char> name("", 0);
        if (reader.openSection(name))
        {
            reader.skipValue(L"}");
            continue;
        }
        if (!reader.isPending())
            return seen;
        const int k = indexOf(name, names, count);
        if (k < 0)
        {
            ConstStringT<char> claim = name;
            reader.openSection(claim);
            reader.skipValue(L"}");
            continue;
        }
        if (seen & (1u << k))
            raise(function, String(String(L"Section '") + String(names[k]) + L"' stands more than once"));
        seen |= 1u << k;
        read(k);
    }
}

// After the sections of a run: the end of the input (top level) or the "}" of the enclosing section.
void expectRunEnd(Reader_t& reader, bool topLevel)
{
    if (topLevel)
    {
        if (reader.skipSpace())
            reader.expectSection();
    }
    else if (reader.peekNonSpace() != L'}')
    {
        reader.expectSection();
    }
}

struct Collection
{
    PackageMap_t& map;
    IRecordErrorSink* errors;

    void serialize(ReadSer& ser) { serializePackageMap(ser.getStream(), map, *errors); }
    void serialize(WriteSer& ser) { serializePackageMap(ser.getStream(), map); }
};

const char* const indexSections[] = {"packages"};
const char* const stateSections[] = {"repository", "manualPkgs", "postponed"};

} // namespace

void serializePackageMap(Reader_t& reader, PackageMap_t& map, IRecordErrorSink& errors)
{
    map.clear();
    ReadSer ser(reader);
    reader.openArray();
    const PackageRecord_t empty;
    while (reader.nextItem())
    {
        PackageID_t id;
        reader.exchange(id.name);
        reader.exchange(id.version);
        // The record is read straight into its map entry (no copy); a repeated identity keeps its first
        // record and reads the new one into a scratch record.
        bool exists = false;
        PackageMap_t::Iterator it = map.insert(id, empty, &exists);
        PackageRecord_t scratch;
        PackageRecord_t& record = exists ? scratch : it.peek().value;
        try
        {
            record.serialize(ser);
        }
        catch (Exception& e)
        {
            if (!exists)
                map.erase(id);
            // In a file of one long line, the package is what locates the fault.
            e.addContext(
                ErrorMessageException(CORVANE_LOC("TrmSetup::serializePackageMap"),
                                      String(String(L"Package '") + id.toString() + L"' cannot be read")));
            throw;
        }
        catch (...)
        {
            if (!exists)
                map.erase(id);
            throw;
        }
        try
        {
            checkPackage(id, record);
        }
        catch (Exception& e)
        {
            if (!exists)
                map.erase(id);
            errors.recordRefused(id, e);
        }
    }
    reader.closeArray();
}

void serializePackageMap(Writer_t& writer, PackageMap_t& map)
{
    WriteSer ser(writer);
    writer.openArray();
    PackageMap_t::Iterator it = map.getFwIter();
    while (it.hasItems())
    {
        PackageMap_t::Pair& p = it.getNext();
        writer.nextItem();
        writer.exchange(p.key.name);
        writer.exchange(p.key.version);
        p.value.serialize(ser);
    }
    writer.closeArray();
}

void saveIndex(Writer_t& writer, const PackageMap_t& map)
{
    WriteSer ser(writer);
    Collection packages{const_cast<PackageMap_t&>(map), nullptr};
    ser("packages", packages);
}

void loadIndex(Reader_t& reader, PackageMap_t& map, IRecordErrorSink& errors)
{
    map.clear();
    try
    {
        ReadSer ser(reader);
        Collection packages{map, &errors};
        readSectionsByName(reader, indexSections, 1, "TrmSetup::loadIndex",
                           [&](int) { ser("packages", packages); });
        expectRunEnd(reader, true);
    }
    catch (...)
    {
        map.clear();
        throw;
    }
}

void saveState(Writer_t& writer, const PackageMap_t& packages, const NameSet_t& manual,
               const NameSet_t& postponed)
{
    WriteSer ser(writer);
    Collection collection{const_cast<PackageMap_t&>(packages), nullptr};
    ser("repository", [&](WriteSer& s) { s("packages", collection); });
    ser("manualPkgs", NameSetField{const_cast<NameSet_t&>(manual)});
    ser("postponed", NameSetField{const_cast<NameSet_t&>(postponed)});
}

void loadState(Reader_t& reader, PackageMap_t& packages, NameSet_t& manual, NameSet_t& postponed,
               IRecordErrorSink& errors)
{
    packages.clear();
    manual.clear();
    postponed.clear();
    try
    {
        // Every save writes the three sections: an empty file is a cut one (a full disk, a tool that
        // truncated it), never an installation without packages.
        if (!reader.skipSpace())
            raise("TrmSetup::loadState", String(L"The file is empty"));
        ReadSer ser(reader);
        Collection collection{packages, &errors};
        auto readRepository = [&](ReadSer& s)
        {
            const unsigned inner = readSectionsByName(reader, indexSections, 1, "TrmSetup::loadState",
                                                      [&](int) { s("packages", collection); });
            expectRunEnd(reader, false);
            if (inner == 0)
                raise("TrmSetup::loadState", String(L"Section 'packages' is missing"));
        };
        const unsigned seen =
            readSectionsByName(reader, stateSections, 3, "TrmSetup::loadState",
                               [&](int k)
                               {
                                   if (k == 0)
                                       ser("repository", readRepository);
                                   else
                                       ser(stateSections[k], NameSetField{k == 1 ? manual : postponed});
                               });
        expectRunEnd(reader, true);
        // A state file always has all three; fewer means a cut or damaged file, never a smaller state.
        if (seen != 0 && seen != 7)
        {
            for (int k = 0; k < 3; ++k)
                if (!(seen & (1u << k)))
                    raise("TrmSetup::loadState",
                          String(String(L"Section '") + String(stateSections[k]) + L"' is missing"));
        }
    }
    catch (...)
    {
        packages.clear();
        manual.clear();
        postponed.clear();
        throw;
    }
}

} // namespace TrmSetup
