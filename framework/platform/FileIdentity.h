// The identity of a file or folder: its volume's serial number and its index on that volume. Two paths
// with the same identity name the same entry, whatever their spelling (short names, letter case,
// trailing separators, relative parts).
#pragma once

#include <cstdint>
#include <optional>

#include "framework/core/ConstStringT.h"

namespace Corvane
{

struct FileIdentity
{
    std::uint32_t volume;
    std::uint64_t index;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the entry that path names; empty when it cannot be opened (missing, no access).
std::optional<FileIdentity> fileIdentity(ConstStringT<wchar_t> path);

// The identity of the root of the volume that holds path (a drive, a share or a mounted folder); empty
// when the system cannot tell it.
std::optional<FileIdentity> volumeRootIdentity(ConstStringT<wchar_t> path);

} // namespace Corvane
