/*
 * Creates the shell's link object, fills it from the spec and stores it through the same object's
 * IPersistFile interface. COM is entered for each createShellLink call and left when that call
 * ends, on a throw as well. Failures of the starting, creating and saving steps go to fail, which
 * names the step and attaches the result code's text as the reason, while the calls between them
 * go through check. The quoting of arguments is plain text work and needs no COM.
 */
#include "tools/pinlet/ShellLink.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cstdio>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"

using namespace Corvane;

namespace TrmTools
{

const char* const msgComException = "Windows Com+ Exception: %1";

namespace
{

const char* const linkSite = "TrmTools::createShellLink";

// For 0x80070005 the text begins "0x80070005 - ", followed by the system's message; a code the
// system has no text for keeps just the number and the dash.
ComException comError(HRESULT result)
{
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
    wchar_t text[1024] = L"";
    // No insert values are passed, so IGNORE_INSERTS is needed for messages that contain "%1".
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(result), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 1024,
                       nullptr) == 0)
        text[0] = 0;
    return ComException(CORVANE_LOC(linkSite), String(code) + L" - " + String(text));
}

void check(HRESULT result)
{
    // Success codes other than S_OK, such as S_FALSE, pass.
    if (FAILED(result))
        throw comError(result);
}

[[noreturn]] void fail(const String& step, HRESULT result)
{
    throw ErrorMessageException(CORVANE_LOC(linkSite), step) << comError(result);
}

// Owns one COM interface pointer.
template <class T> class ComRef
{
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (object != nullptr)
            object->Release();
    }
    // For calls that store a new pointer. Use it only while empty, since an overwritten pointer
    // would never be released.
    T** out() { return &object; }
    T* operator->() const { return object; }

private:
    T* object = nullptr;
};

// COM for the calling thread, from construction to destruction.
class ComScope
{
public:
    ComScope()
    {
        // S_FALSE (COM already initialised on this thread) counts as success and also needs its
        // CoUninitialize. After a failure the constructor throws, so the destructor does not run.
        const HRESULT result = CoInitialize(nullptr);
        if (FAILED(result))
            fail(String(L"CCoInitialize() has failed"), result);
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() { CoUninitialize(); }
};

} // namespace

void createShellLink(const std::wstring& linkName, const ShellLinkSpec& spec)
{
    // Declared first so that it is destroyed last: both interface pointers must be released before
    // CoUninitialize.
    ComScope com;
    ComRef<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(link.out()));
    if (FAILED(result))
        fail(String(L"CoCreateInstance(CLSID_ShellLink... has failed"), result);
    check(link->SetPath(spec.target.c_str()));
    check(link->SetWorkingDirectory(spec.workingFolder.c_str()));
    if (spec.description)
        check(link->SetDescription(spec.description->c_str()));
    if (spec.arguments)
        check(link->SetArguments(spec.arguments->c_str()));
    ComRef<IPersistFile> file;
    check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())));
    result = file->Save(linkName.c_str(), TRUE);
    if (FAILED(result))
        fail(String((L"IPersistFile::Save(\"" + linkName + L"\") failed").c_str()), result);
}

std::wstring quoteLinkArguments(const std::vector<std::wstring>& arguments)
{
    std::wstring text;
    for (const std::wstring& argument : arguments)
    {
        // Even an empty argument adds two quotes, so the text is empty only before the first
        // argument.
        if (!text.empty())
            text += L' ';
        text += L'"';
        // Length of the backslash run not yet written; what follows the run decides how many are
        // written.
        std::size_t backslashes = 0;
        for (const wchar_t c : argument)
        {
            if (c == L'\\')
            {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped; others stay as they are.
            text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            text += c;
            backslashes = 0;
        }
        text.append(2 * backslashes, L'\\');
        text += L'"';
    }
    return text;
}

} // namespace TrmTools
