// Test helpers for the installer: a scratch folder of its own under the temporary folder, small file
// utilities over std::filesystem, access lists read back and a thread that acts unelevated.
#pragma once

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/Exception.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/core/tests/MemoryStreamForTests.h"
#include "framework/platform/StdLogOutput.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/tests/UnelevatedThread.h"
#include "setup/packages/PackageID_t.h"

namespace TrmSetupTest
{

namespace fs = std::filesystem;
using CorvaneTest::UnelevatedThread;

class ScratchFolder
{
public:
    ScratchFolder()
    {
        static unsigned counter = 0;
        path = fs::temp_directory_path() / (L"trm installer " + std::to_wstring(GetCurrentProcessId()) +
                                            L"." + std::to_wstring(++counter));
        removeAll();
        fs::create_directories(path);
    }
    ~ScratchFolder() { removeAll(); }
    [[nodiscard]] Corvane::String text() const { return Corvane::String(path.wstring().c_str()); }
    [[nodiscard]] fs::path operator/(const wchar_t* name) const { return path / name; }

    fs::path path;

private:
    // The file service takes what the runtime cannot (trees deeper than 260 characters).
    void removeAll() const
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        if (!fs::exists(path, ignored))
            return;
        try
        {
            Corvane::getFileService().removeFolder(Corvane::String(path.wstring().c_str()), true);
        }
        catch (const Corvane::Exception&)
        {
            // Left for the next run of the test program to remove.
        }
    }
};

// The log lines written while it lives, kept off standard error.
class LogLines
{
public:
    LogLines() : stream(new CorvaneTest::MemoryStream()), handle(stream)
    {
        Corvane::StdLogOutput::getInstance().setLogStream(handle);
        Corvane::StdLogOutput::getInstance().setEcho(false);
    }
    ~LogLines()
    {
        Corvane::StdLogOutput::getInstance().setLogStream(Corvane::RefCntPtr<Corvane::ISeqFileHandle>());
        Corvane::StdLogOutput::getInstance().setEcho(true);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    [[nodiscard]] bool has(const std::string& part) const
    {
        return stream->written.find(part) != std::string::npos;
    }
    [[nodiscard]] const std::string& text() const { return stream->written; }

private:
    CorvaneTest::MemoryStream* stream;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle;
};

inline void writeFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string utf8(const Corvane::String& text)
{
    const Corvane::StringCore<char> bytes = text.getUtf8();
    return std::string(bytes.getData() != nullptr ? bytes.getData() : "", bytes.getLength());
}

// The owner and access list of a file or folder as the system reads them back (SDDL "O:...D:..."); empty
// when they cannot be read.
inline std::wstring securityOf(const fs::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::wstring();
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring result = text != nullptr ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

inline TrmSetup::PackageID_t pid(const wchar_t* name, const wchar_t* version)
{
    return TrmSetup::PackageID_t(Corvane::String(name), Corvane::String(version));
}

} // namespace TrmSetupTest
