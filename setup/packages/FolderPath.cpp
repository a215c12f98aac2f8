/*
 * Tells root folders from others and makes relative folders absolute with the framework's path
 * helpers.
 */
#include "setup/packages/FolderPath.h"

#include "framework/platform/WindowsPath.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;

namespace TrmSetup
{

bool isRootFolder(const String& folder)
{
    // Text with nothing left once its trailing separators are gone counts as a root.
    return withoutTrailingSeparators(folder.getConstStr()).getLength() == 0 ||
           isRootPath(folder.getConstStr());
}

String makeAbsoluteFolder(const String& folder)
{
    if (folder.isEmpty() || isUrl(folder))
        return folder;
    return fullPath(folder.getConstStr());
}

} // namespace TrmSetup
