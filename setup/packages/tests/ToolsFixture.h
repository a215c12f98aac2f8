// Test support: the slim tools (UNZIP.EXE, REG.EXE) written once per test suite into a tools folder from
// the tool-carrier program's resources; a scratch folder; archives written with the ZIP writer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ZipWriter.h"
#include "framework/core/String.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/tests/FileTestFolder.h"
#include "setup/packages/TempFld_t.h"

namespace TrmTest
{

inline std::wstring wide(const Corvane::String& s)
{
    return std::wstring(s.cStr(), s.getLength());
}

using CorvaneTest::str;

class ToolsSuite : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        const HMODULE carrier =
            LoadLibraryExW((CorvaneTest::programFolder() + L"\\toolcarrier.exe").c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(carrier, nullptr);
        tools = new TrmSetup::TempFld_t;
        tools->loadFromRes(carrier);
        FreeLibrary(carrier);
    }
    static void TearDownTestSuite()
    {
        delete tools;
        tools = nullptr;
    }

protected:
    static Corvane::String unzipPath() { return tools->makePath(L"unzip.exe"); }

    std::wstring writeZip(const std::wstring& name, const ZipEntries& entries)
    {
        std::wstring path = work / name;
        CorvaneTest::writeFile(path, makeZip(entries));
        return path;
    }
    // A new file stream the child's output goes to; read back with output(). Each call makes a new file:
    // under Wine an ended child's inherited handle may close a moment after the wait returns.
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> openOutput()
    {
        ++outputs;
        return Corvane::getFileService().openSeqFile(
            str(outputName()), Corvane::WindowsFileService::fileOpenWrite,
            Corvane::WindowsFileService::openCreate | Corvane::WindowsFileService::openTruncate |
                Corvane::WindowsFileService::shareRead);
    }
    std::string output() const { return CorvaneTest::readFile(outputName()); }
    std::wstring outputName() const { return work / (L"output" + std::to_wstring(outputs) + L".txt"); }

    static inline TrmSetup::TempFld_t* tools = nullptr;
    CorvaneTest::TestFolder work;
    int outputs = 0;
};

} // namespace TrmTest
