// Test helper: loads the shell link named by its argument through IShellLinkW and prints, as UTF-8 lines,
// "target=", "folder=", "description=" and "arguments=" with the link's values. Exit code 2 when the link
// cannot be read.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

namespace
{

void print(const wchar_t* name, const wchar_t* value)
{
    const std::wstring line = std::wstring(name) + L"=" + value + L"\n";
    // The explicit size leaves out the terminating null, so none is counted here or written to the
    // output.
    const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), length, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
              nullptr);
}

int read(const wchar_t* linkFile)
{
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return 2;
    IPersistFile* file = nullptr;
    // Stays 2 unless the file loads; a getter that fails afterwards does not change the exit code.
    int result = 2;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
    {
        if (SUCCEEDED(file->Load(linkFile, STGM_READ)))
        {
            // One buffer serves all four values. Being static, its 64 KB stay off the stack.
            static wchar_t text[32768];
            WIN32_FIND_DATAW data;
            // Cleared before each getter so that one which writes nothing prints an empty value
            // instead of the previous one.
            text[0] = 0;
            // SLGP_RAWPATH asks for the path as stored, with environment variables left
            // unexpanded.
            link->GetPath(text, MAX_PATH, &data, SLGP_RAWPATH);
            print(L"target", text);
            text[0] = 0;
            link->GetWorkingDirectory(text, MAX_PATH);
            print(L"folder", text);
            text[0] = 0;
            link->GetDescription(text, INFOTIPSIZE);
            print(L"description", text);
            text[0] = 0;
            link->GetArguments(text, 32768);
            print(L"arguments", text);
            result = 0;
        }
        file->Release();
    }
    // Must happen before read returns, because wmain calls CoUninitialize right after it.
    link->Release();
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The count is tested first, so a wrong call never initialises COM and both early exits need
    // no CoUninitialize.
    if (argc != 2 || FAILED(CoInitialize(nullptr)))
        return 2;
    const int result = read(argv[1]);
    CoUninitialize();
    return result;
}
