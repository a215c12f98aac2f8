#include "framework/platform/OpenWhenFree.h"

#include <windows.h>

#include "framework/platform/Deadline.h"
#include "framework/platform/FileOpenError.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"

namespace Corvane
{

bool isHeldByAnotherProgram(std::uint32_t errorNr)
{
    return errorNr == ERROR_SHARING_VIOLATION || errorNr == ERROR_LOCK_VIOLATION;
}

namespace
{

// A file deleted while another program has it open stays until that handle is closed; meanwhile every open
// of its name is refused with access denied, the query of its attributes too (which a file whose access list
// denies reading still answers).
bool isBeingDeleted(std::uint32_t errorNr, ConstStringT<wchar_t> name)
{
    if (errorNr != ERROR_ACCESS_DENIED)
        return false;
    return GetFileAttributesW(systemPath(name).cStr()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

RefCntPtr<ISeqFileHandle> openSeqFileWhenFree(ConstStringT<wchar_t> name, unsigned int mode,
                                              unsigned int flags, std::int32_t waitMs)
{
    const Deadline deadline = makeDeadline(waitMs);
    for (bool told = false;; Sleep(20))
    {
        try
        {
            return getFileService().openSeqFile(name, mode, flags);
        }
        catch (const FileOpenError& e)
        {
            if (!(isHeldByAnotherProgram(e.getErrorNr()) || isBeingDeleted(e.getErrorNr(), name)) ||
                timeLeft(deadline) == 0)
                throw;
            if (!told)
            {
                LogObject log(CORVANE_LOC("Corvane::openSeqFileWhenFree"));
                log.info("Another program holds '%1': waiting for it") << String(name);
                told = true;
            }
        }
    }
}

} // namespace Corvane
