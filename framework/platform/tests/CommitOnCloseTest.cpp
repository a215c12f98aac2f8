#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "FileTestFolder.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/WindowsFileCommitOnClose.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

using FS = WindowsFileService;
constexpr unsigned int saveFlags = 0x2600;

RefCntPtr<ISeqFileHandle> openForSave(const std::wstring& name)
{
    return getFileService().openSeqFile(str(name), FS::fileOpenWrite, saveFlags);
}

class CommitOnCloseTest : public ::testing::Test
{
protected:
    void SetUp() override { writeFile(target, "old content"); }

    TestFolder folder;
    const std::wstring target = folder / L"packages.inf";
    const std::wstring temporary = target + L".$$$";
};

// Saves in its destructor: the save is complete even though an exception is unwinding.
struct SaveOnDestruction
{
    std::wstring name;
    ~SaveOnDestruction()
    {
        RefCntPtr<ISeqFileHandle> file = openForSave(name);
        file->write("saved while unwinding", 21);
    }
};

} // namespace

TEST_F(CommitOnCloseTest, CleanReleaseReplacesTheTarget)
{
    RefCntPtr<ISeqFileHandle> file = openForSave(target);
    file->write("new content", 11);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_TRUE(exists(temporary));
    // The working file is reachable behind the stream.
    EXPECT_EQ(file->getIfc<IFileExtractHandle>().getHandle(nullptr, 0), sizeof(HANDLE));
    EXPECT_EQ(file->getIfc<IRndFileHandle>().size(), 11u);
    file.release();
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_FALSE(exists(temporary));
}

TEST_F(CommitOnCloseTest, ReleaseDuringAnExceptionKeepsTheTarget)
{
    try
    {
        RefCntPtr<ISeqFileHandle> file = openForSave(target);
        file->write("half", 4);
        throw std::runtime_error("save failed half-way");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_FALSE(exists(temporary));
}

TEST_F(CommitOnCloseTest, SaveCompletedInsideADestructorDuringUnwindingIsKept)
{
    try
    {
        SaveOnDestruction save{target};
        throw std::runtime_error("unwinding");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(readFile(target), "saved while unwinding");
    EXPECT_FALSE(exists(temporary));
}

TEST_F(CommitOnCloseTest, FileWhoseWriteFailedIsNeverCommitted)
{
    RefCntPtr<ISeqFileHandle> file = openForSave(target);
    file->write("complete looking", 16);
    // A write the system refuses (beyond any possible size).
    EXPECT_THROW(file->getIfc<IRndFileHandle>().write("x", 1, 0xFFFFFFFFFFFF0000ull), FileIOError);
    file.release();
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_FALSE(exists(temporary));
}

// Held for longer than the replacement waits (some seconds): the save fails and nothing is lost.
TEST_F(CommitOnCloseTest, TargetHeldOpenKeepsItsOldContent)
{
    const HANDLE holder =
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    RefCntPtr<ISeqFileHandle> file = openForSave(target);
    file->write("blocked", 7);
    try
    {
        file.release();
        FAIL() << "replaced a target held open";
    }
    catch (const FileMsgException& error)
    {
        const std::string message = narrow(error.getOwnMessage());
        EXPECT_EQ(message, "Cannot create/overwrite file: Error nr: " + std::to_string(error.getErrorNr()) +
                               " - " + systemText(error.getErrorNr()));
        EXPECT_NE(error.getErrorNr(), 0u);
        EXPECT_EQ(error.getFileName(), str(target));
        EXPECT_STREQ(error.getLocation().function,
                     "Corvane::WindowsFileCommitOnClose::~WindowsFileCommitOnClose");
    }
    CloseHandle(holder);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(readFile(temporary), "blocked");

    // The next save replaces the leftover temporary file.
    openForSave(target)->write("next", 4);
    EXPECT_EQ(readFile(target), "next");
    EXPECT_FALSE(exists(temporary));
}

// A virus scanner, a backup or an indexer reading the target for a moment: the replacement waits for it
// to let go instead of losing the save.
TEST_F(CommitOnCloseTest, TargetHeldForASecondIsReplacedOnceLetGo)
{
    const HANDLE holder =
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread reader(
        [holder]
        {
            Sleep(1000);
            CloseHandle(holder);
        });
    RefCntPtr<ISeqFileHandle> file = openForSave(target);
    file->write("saved", 5);
    EXPECT_NO_THROW(file.release());
    reader.join();
    EXPECT_EQ(readFile(target), "saved");
    EXPECT_FALSE(exists(temporary));
}

TEST_F(CommitOnCloseTest, FailedReplacementDuringUnwindingDoesNotEndTheProgram)
{
    const HANDLE holder =
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try
    {
        SaveOnDestruction save{target};
        throw std::runtime_error("unwinding");
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "unwinding");
    }
    CloseHandle(holder);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(readFile(temporary), "saved while unwinding");
}

TEST_F(CommitOnCloseTest, ExplicitCommitReplacesAtOnce)
{
    RefCntPtr<ISeqFileHandle> file = openForSave(target);
    file->write("committed", 9);
    file->getIfc<WindowsFileCommitOnClose>().commit();
    EXPECT_EQ(readFile(target), "committed");
    EXPECT_FALSE(exists(temporary));
    EXPECT_FALSE(file->canWrite());
    EXPECT_THROW(file->write("more", 4), FileIOError);
    file.release();
    EXPECT_EQ(readFile(target), "committed");
}

TEST_F(CommitOnCloseTest, NewTargetAndMissingFolder)
{
    const std::wstring fresh = folder / L"state\\fresh.inf";
    EXPECT_THROW(openForSave(fresh), FileOpenError);
    getFileService()
        .openSeqFile(str(fresh), FS::fileOpenWrite, saveFlags | FS::createPath)
        ->write("first", 5);
    EXPECT_EQ(readFile(fresh), "first");
}

namespace
{

constexpr std::size_t stateSize = 1 << 20;

// The content generation g of the helper program writes (see programs/commitwriter.cpp).
bool isGeneration(const std::string& content, std::uint32_t& generation)
{
    if (content.size() != stateSize)
        return false;
    std::memcpy(&generation, content.data(), sizeof generation);
    for (std::size_t i = sizeof generation; i < content.size(); ++i)
        if (static_cast<unsigned char>(content[i]) !=
            static_cast<unsigned char>((i * 31 + std::size_t{generation} * 17) ^ (i >> 9)))
            return false;
    return true;
}

// The generation number at the start of the file; 0 when it cannot be read. Shares everything, so the
// writer's replacement of the file never fails because of this reader.
std::uint32_t generationAtStart(const std::wstring& path)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    std::uint32_t generation = 0;
    DWORD got = 0;
    if (!ReadFile(file, &generation, sizeof generation, &got, nullptr) || got != sizeof generation)
        generation = 0;
    CloseHandle(file);
    return generation;
}

} // namespace

TEST(CommitOnCloseKillTest, KilledWriterLeavesOldOrNewContentEveryTime)
{
    TestFolder folder;
    const std::wstring target = folder / L"state.bin";
    const std::wstring temporary = target + L".$$$";
    const std::wstring program = programFolder() + L"\\commitwriter.exe";
    ASSERT_TRUE(exists(program));

    // Generation 1 as the starting content.
    {
        std::string initial(stateSize, '\0');
        const std::uint32_t one = 1;
        std::memcpy(initial.data(), &one, sizeof one);
        for (std::size_t i = sizeof one; i < initial.size(); ++i)
            initial[i] = static_cast<char>((i * 31 + std::size_t{one} * 17) ^ (i >> 9));
        writeFile(target, initial);
    }
    const auto startWriter = [&](std::uint32_t first, std::uint32_t count)
    {
        // The temporary file a killed writer left would make the next one look busy before it starts.
        DeleteFileW(temporary.c_str());
        std::wstring commandLine = L"\"" + program + L"\" \"" + target + L"\" " + std::to_wstring(first) +
                                   L" " + std::to_wstring(count);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &child))
            << ChildRun::systemError(GetLastError());
        // Until the child is writing.
        const DWORD start = GetTickCount();
        while (!exists(temporary) && GetTickCount() - start < 60000)
            Sleep(1);
        return child;
    };

    std::uint32_t last = 1;
    std::mt19937 random(20261214);
    int killedMidWrite = 0;
    int advanced = 0;
    // At least ten kills, up to fifty while the test stays well inside its time on a loaded machine.
    const DWORD begin = GetTickCount();
    for (int run = 0; run < 50 && (run < 10 || GetTickCount() - begin < 60000); ++run)
    {
        const std::uint32_t first = 1000 * (run + 1);
        const PROCESS_INFORMATION child = startWriter(first, 100000);
        // Kill it at a random point. Every other child is killed only after one of its saves went through,
        // so saves are part of every run however loaded the machine is.
        if (run % 2 == 1)
            for (const DWORD start = GetTickCount();
                 generationAtStart(target) < first && GetTickCount() - start < 60000;)
                Sleep(1);
        Sleep(random() % 60);
        if (exists(temporary))
            ++killedMidWrite;
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);

        std::uint32_t generation = 0;
        ASSERT_TRUE(isGeneration(readFile(target), generation)) << "run " << run << ": target torn";
        ASSERT_TRUE(generation == last || generation >= first)
            << "run " << run << ": generation " << generation;
        if (generation != last)
            ++advanced;
        last = generation;
    }
    // The kills did land while files were being written, and some saves went through.
    EXPECT_GT(killedMidWrite, 0);
    EXPECT_GT(advanced, 0);
}
