// The immediate commands --rm (remove a path the way the installer removes its leftovers) and
// --appendLine (append one line to a text file).
#include "framework/core/SeqFileOutput.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/EraseNameRandom_t.h"
#include "setup/installer/InUseRemover.h"
#include "setup/installer/TrmSetup_t.h"

using namespace Corvane;

namespace TrmSetup
{

void TrmSetup_t::removePath(ConstStringT<wchar_t> path)
{
    checkRemovablePath(path);
    EraseNameRandom_t generator;
    const RefCntPtr<ISeqFileHandle> errors = getFileService().openStdFile(2);
    removeFilesAndFolders(generator, false, errors, String(path));
}

std::int32_t TrmSetup_t::appendLine(ConstStringT<wchar_t> file, ConstStringT<wchar_t> line)
{
    TextPrinter<> out{SeqFileOutput(getFileService().openSeqFile(
        file, IFileIOServices::fileOpenWrite, IFileIOServices::openAppend | IFileIOServices::openCreate))};
    out("%1\n") << line;
    return 0;
}

} // namespace TrmSetup
