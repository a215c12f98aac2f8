// The repository index command (option P, and after option d): scans the archives of a folder and writes
// its packages.inf.
#include <windows.h>

#include "framework/platform/WindowsFileService.h"
#include "setup/installer/CommittedWrite.h"
#include "setup/installer/TrmSetup_t.h"
#include "setup/packages/PkgScanner_t.h"
#include "setup/packages/Repository_t.h"
#include "setup/packages/TempFld_t.h"

using namespace Corvane;

namespace TrmSetup
{

std::int32_t TrmSetup_t::createIndex(ConstStringT<wchar_t> folder)
{
    removeFoldersOfEndedRuns();
    TempFld_t tools;
    tools.loadFromRes(GetModuleHandleW(nullptr));
    RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(1);
    PkgScanner_t scanner(tools.makePath(L"unzip.exe"), tools, output);
    Repository_t repository;
    const String folderText(folder);
    scanner.scanFolder(repository.packages, folderText);
    // The folder text and "\packages.inf", whatever the folder ends with.
    const String indexPath(folderText + ConstStringT<wchar_t>(L"\\packages.inf"));
    // A failed write keeps the old index whole, and a client reading the folder meanwhile sees the old
    // index or the new one.
    writeCommitted(indexPath, [&](const RefCntPtr<ISeqFileHandle>& index) { repository.save(index); });
    return 0;
}

} // namespace TrmSetup
