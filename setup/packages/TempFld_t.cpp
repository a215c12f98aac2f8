#include "setup/packages/TempFld_t.h"

#include <windows.h>

#include <cstdint>
#include <exception>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/Exception.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/ModuleResources.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

const wchar_t toolsType[] = L"INSTALLTOOLS";

// Names tried after the first one is taken: the next tick values.
constexpr std::uint32_t nameAttempts = 16;

void appendHex8(AutoArrayT<wchar_t, SmallAlloc<512>>& out, std::uint32_t value)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4)
        out.add(digits[(value >> shift) & 0xF]);
}

} // namespace

String getTempPath()
{
    static const char* const site = "TrmSetup::getTempPath";
    const DWORD length = GetTempPathW(0, nullptr);
    if (length == 0)
        throw ErrNoWithDescException(CodeLocation{site, __LINE__, site}, GetLastError(),
                                     String(L"Unable to retrieve current temp folder path"));
    AutoArrayT<wchar_t, SmallAlloc<512>> buffer;
    buffer.resize(length + 100, 0);
    const DWORD got = GetTempPathW(static_cast<DWORD>(buffer.getCount()), buffer.getData());
    if (got == 0 || got >= buffer.getCount())
        throw ErrNoWithDescException(CodeLocation{site, __LINE__, site}, GetLastError(),
                                     String(L"Unable to retrieve current temp folder path"));
    buffer.erase(got, buffer.getCount() - got);
    if (got == 0 || buffer[got - 1] != L'\\')
        buffer.add(L'\\');
    const std::size_t stem = buffer.getCount();

    Sleep(1);
    const std::uint32_t processId = GetCurrentProcessId();
    const std::uint32_t tick = GetTickCount();
    DWORD error = 0;
    for (std::uint32_t attempt = 0; attempt < nameAttempts; ++attempt)
    {
        buffer.erase(stem, buffer.getCount() - stem);
        buffer.add(L'~');
        appendHex8(buffer, tick + attempt);
        buffer.add(L'.');
        appendHex8(buffer, processId);
        buffer.append(L".trmpkg", 7);
        buffer.add(L'\0');
        // Its programs run with our rights: nobody else may add files to it.
        if (createPrivateFolder(buffer.getData()))
            return String(buffer.getData(), buffer.getCount() - 1);
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            break;
    }
    throw ErrNoWithDescException(CodeLocation{site, __LINE__, site}, error,
                                 String(L"Unable to create temporary directory: ") +
                                     ConstStringT<wchar_t>(buffer.getData(), buffer.getCount() - 1));
}

TempFld_t::TempFld_t() : path(getTempPath()), uncaughtAtCreation(std::uncaught_exceptions()) {}

TempFld_t::TempFld_t(const TempFld_t& other)
    : SharedResource(other), path(other.path), uncaughtAtCreation(std::uncaught_exceptions())
{
}

TempFld_t::~TempFld_t() noexcept(false)
{
    if (isShared() || path.isEmpty())
        return;
    try
    {
        try
        {
            removeFolder();
        }
        catch (const Exception&)
        {
            Sleep(1000);
            removeFolder();
        }
    }
    catch (...)
    {
        rethrowUnlessUnwinding(uncaughtAtCreation);
    }
}

String TempFld_t::makePath(ConstStringT<wchar_t> name) const
{
    return String(path + L'\\' + name);
}

void TempFld_t::removeFolder()
{
    getFileService().removeFolder(path.getConstStr(), true);
}

void TempFld_t::loadFromRes(void* module)
{
    const AutoArrayT<String> names = moduleResourceNames(module, toolsType);
    for (std::size_t i = 0; i < names.getCount(); ++i)
        loadFromRes(module, names[i].getConstStr());
}

void TempFld_t::loadFromRes(void* module, ConstStringT<wchar_t> name)
{
    static const char* const site = "TrmSetup::TempFld_t::loadFromRes";
    const String resourceName(name);
    const ResourceWrite result =
        writeModuleResource(module, toolsType, resourceName.cStr(), makePath(name).cStr());
    if (result == ResourceWrite::notOpened)
        throw ErrNoWithDescException(CodeLocation{site, __LINE__, site}, GetLastError(),
                                     String(L"Unable to open the temp file:") + resourceName);
    if (result == ResourceWrite::notWritten)
        throw ErrNoWithDescException(CodeLocation{site, __LINE__, site}, GetLastError(),
                                     String(L"Unable to write to the temp file:") + resourceName);
}

} // namespace TrmSetup
