// Test helper: rewrites a state file through a commit-on-close file again and again.
// Usage: commitwriter <target> <first generation> <count>. Generation g fills 1 MB with the pattern of g.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

void fill(std::vector<unsigned char>& content, std::uint32_t generation)
{
    std::memcpy(content.data(), &generation, sizeof generation);
    for (std::size_t i = sizeof generation; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>((i * 31 + std::size_t{generation} * 17) ^ (i >> 9));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::uint32_t first = static_cast<std::uint32_t>(_wtoi(argv[2]));
    const std::uint32_t count = static_cast<std::uint32_t>(_wtoi(argv[3]));
    std::vector<unsigned char> content(1 << 20);
    for (std::uint32_t g = first; g < first + count; ++g)
    {
        fill(content, g);
        RefCntPtr<ISeqFileHandle> file =
            getFileService().openSeqFile(argv[1], WindowsFileService::fileOpenWrite, 0x2600);
        // Small pieces, so a kill lands inside the writing as often as between saves.
        for (std::size_t at = 0; at < content.size(); at += 16384)
            file->write(content.data() + at, 16384);
    }
    return 0;
}
