// PackageDownloadRef_t: one extra file a package needs besides its archive {url, target, size, md5}.
// A plain value sharing its texts. The size is 64-bit, so files beyond 4 GB are described exactly.
#pragma once

#include <cstdint>

#include "framework/core/String.h"
#include "setup/packages/PackageSerialize.h"

namespace TrmSetup
{

struct PackageDownloadRef_t
{
    Corvane::String url;
    Corvane::String target; // file name the download is stored under
    std::uint64_t size = 0;
    Corvane::String md5;

    // The four sections "url", "target", "size", "md5" in this fixed order; a section out of order is
    // left to the enclosing array's skip.
    template <class Ser> void serialize(Ser& ser)
    {
        Size64Field sizeField{size};
        ser("url", url);
        ser("target", target);
        ser("size", sizeField);
        ser("md5", md5);
    }
};

template <class Ser> void serializeArray(Ser& ser, Corvane::AutoArrayT<PackageDownloadRef_t>& list)
{
    auto& stream = ser.getStream();
    if constexpr (Ser::isReading)
    {
        list.clear();
        stream.openArray();
        while (stream.nextItem())
            list.add(PackageDownloadRef_t()).serialize(ser);
        stream.closeArray();
    }
    else
    {
        stream.openArray();
        for (std::size_t i = 0; i < list.getCount(); ++i)
        {
            stream.nextItem();
            list[i].serialize(ser);
        }
        stream.closeArray();
    }
}

} // namespace TrmSetup
