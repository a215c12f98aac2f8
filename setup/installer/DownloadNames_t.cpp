/*
 * Gives each package its file names once and remembers them by identity, while one shared set of
 * taken names keeps the plan's files apart.
 */
#include "setup/installer/DownloadNames_t.h"

#include <cstdint>

using namespace Corvane;

namespace TrmSetup
{

void DownloadNames_t::reset(ArrayRef<const wchar_t* const> reserved)
{
    named.clear();
    taken.clear();
    for (std::size_t i = 0; i < reserved.getCount(); ++i)
        taken.add(String(reserved.getData()[i]));
}

const DownloadNames_t::Files& DownloadNames_t::name(const PackageID_t& id, const PackageRecord_t& record,
                                                    bool withArchive, bool keepLocation)
{
    // The flags count only on the first call: a package first named without its archive keeps an
    // empty archive name.
    if (const Map<PackageID_t, Files, PackageIDOrder>::Pair* known = named.find(id))
        return known->value;
    Files files;
    const String stem(id.toFileName());
    if (withArchive)
        files.archive = claim(stem, record.location, keepLocation);
    for (const PackageDownloadRef_t& extra : record.downloads)
        files.extras.add(claim(stem, extra.target, false));
    return named.insert(id, files).peek().value;
}

String DownloadNames_t::claim(const String& stem, const String& rest, bool keepLocation)
{
    String name;
    if (keepLocation && !taken.holds(rest.getConstStr()))
        name = rest;
    // A kept location skips the loop; a taken or empty one leaves name empty, so numbering starts
    // at 1.
    for (std::uint32_t number = 1; name.isEmpty(); ++number)
    {
        String numbered(numberedFileName(stem, number, rest));
        if (!taken.holds(numbered.getConstStr()))
            name = numbered;
    }
    // Recorded at once, so the package's next extra cannot get the same name.
    taken.add(name);
    return name;
}

} // namespace TrmSetup
