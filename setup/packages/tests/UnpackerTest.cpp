// Unzip runner: real archives through the unzip program the tool resources carry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ToolsFixture.h"
#include "framework/platform/UnableToStartProcessException.h"
#include "setup/packages/UnpackerException_t.h"
#include "setup/packages/Unpacker_t.h"

using namespace Corvane;
using namespace CorvaneTest;
using namespace TrmTest;
using TrmSetup::Unpacker_t;
using TrmSetup::UnpackerException_t;

namespace
{

// Each test gets its own work folder and its own count of output files, while the tools folder
// holding the unzip program is made once and shared by the suite. A test must therefore leave the
// shared program as it is; one that needs it elsewhere copies it.
class UnpackerTest : public ToolsSuite
{
protected:
    // Two members lie at the root and one in a subfolder, so the presence of "bin" tells a full
    // extraction from one limited to named root members.
    const ZipEntries package{{"control.ini", "[package]\r\nname=demo\r\n"},
                             {"bin/tool.txt", std::string(5000, 'x')},
                             {"install.bat", "@echo off\r\n"}};

    static Unpacker_t::MemberList members(std::initializer_list<const wchar_t*> names)
    {
        Unpacker_t::MemberList list;
        for (const wchar_t* name : names)
            list.add(String(name));
        return list;
    }
};

} // namespace

TEST_F(UnpackerTest, ArchiveAndTargetWithBlanks)
{
    // The archive's folder must exist first, because writeZip only writes the file. The target is
    // deliberately not created: the run has to make it. A path passed unquoted would split at its
    // blank, "target folder" becoming two arguments.
    CreateDirectoryW((work / L"with blanks").c_str(), nullptr);
    const std::wstring archive = writeZip(L"with blanks\\pkg archive.zip", package);
    const std::wstring target = work / L"target folder";
    Unpacker_t unzip(unzipPath());
    unzip.unpack(str(archive), str(target), openOutput());
    EXPECT_EQ(readFile(target + L"\\control.ini"), "[package]\r\nname=demo\r\n");
    EXPECT_EQ(readFile(target + L"\\bin\\tool.txt"), std::string(5000, 'x'));
    EXPECT_EQ(readFile(target + L"\\install.bat"), "@echo off\r\n");
}

TEST_F(UnpackerTest, OnlyTheNamedMembers)
{
    const std::wstring archive = writeZip(L"pkg.zip", package);
    const std::wstring target = work / L"one";
    Unpacker_t unzip(unzipPath());
    unzip.unpack(members({L"control.ini", L"install.bat"}), str(archive), str(target), openOutput());
    EXPECT_TRUE(exists(target + L"\\control.ini"));
    EXPECT_TRUE(exists(target + L"\\install.bat"));
    // Not even the folder of an unnamed member may appear.
    EXPECT_FALSE(exists(target + L"\\bin"));
    // -o: a second run overwrites without asking.
    writeFile(target + L"\\control.ini", "changed");
    unzip.unpack(members({L"control.ini"}), str(archive), str(target), openOutput());
    EXPECT_EQ(readFile(target + L"\\control.ini"), "[package]\r\nname=demo\r\n");
}

TEST_F(UnpackerTest, MissingMemberNamesTheArchiveAndTheExitCode)
{
    // The archive is valid but holds only readme.txt, so the failure comes from the member name
    // and not from a damaged file.
    const std::wstring archive = writeZip(L"no manifest.zip", {{"readme.txt", "hello"}});
    Unpacker_t unzip(unzipPath());
    try
    {
        unzip.unpack(members({L"control.ini"}), str(archive), str(work / L"t"), openOutput());
        FAIL() << "no error";
    }
    catch (const UnpackerException_t& e)
    {
        // The exact code is left open; the message check below takes the number from the
        // exception, so the two must agree.
        EXPECT_NE(e.getExitCode(), 0u);
        EXPECT_EQ(narrow(e.getArchive()), narrow(str(archive)));
        EXPECT_EQ(narrow(e.getMessage()), "Cannot unpack package: '" + narrow(str(archive)) +
                                              "' - error: " + std::to_string(e.getExitCode()));
        EXPECT_STREQ(e.getLocation().function, "TrmSetup::Unpacker_t::unpack");
        // Clones keep archive and code.
        std::unique_ptr<Exception> copy(e.clone());
        EXPECT_EQ(narrow(copy->getMessage()), narrow(e.getMessage()));
    }
    // A name that matches nothing must not turn into an extraction of the whole archive.
    EXPECT_FALSE(exists(work / L"t\\readme.txt"));
    // The program's own complaint went to the output stream.
    EXPECT_NE(output().find("control.ini"), std::string::npos) << output();
}

TEST_F(UnpackerTest, TwoRunsPassOnlyTheirOwnArchive)
{
    const std::wstring first = writeZip(L"first.zip", {{"control.ini", "1"}, {"only-first.txt", "a"}});
    const std::wstring second = writeZip(L"second.zip", {{"control.ini", "2"}});
    Unpacker_t unzip(unzipPath());
    unzip.unpack(str(first), str(work / L"a"), openOutput());
    // The text has to be read before the next openOutput() call: output() reads the file of the
    // latest call, which is output1.txt here and output2.txt after the second run.
    const std::string firstOutput = output();
    // A leftover first archive would stand as a member name of the second run and fail it.
    unzip.unpack(members({L"control.ini"}), str(second), str(work / L"b"), openOutput());
    const std::string secondOutput = output();
    EXPECT_EQ(readFile(work / L"a\\control.ini"), "1");
    EXPECT_EQ(readFile(work / L"b\\control.ini"), "2");
    EXPECT_FALSE(exists(work / L"b\\only-first.txt"));
    EXPECT_NE(firstOutput.find("first.zip"), std::string::npos) << firstOutput;
    EXPECT_EQ(secondOutput.find("first.zip"), std::string::npos) << secondOutput;
    EXPECT_NE(secondOutput.find("second.zip"), std::string::npos) << secondOutput;
}

TEST_F(UnpackerTest, FailedStartLeavesNoArgumentsForTheNextRun)
{
    const std::wstring archive = writeZip(L"pkg.zip", package);
    // Nothing exists at this path yet. The same Unpacker_t object is used before and after the
    // program appears there, so anything kept from the failed start would reach the second run.
    const std::wstring program = work / L"later unzip.exe";
    Unpacker_t unzip(str(program));
    try
    {
        unzip.unpack(members({L"install.bat"}), str(archive), str(work / L"t"), openOutput());
        FAIL() << "started a missing program";
    }
    catch (const UnableToStartProcessException& e)
    {
        EXPECT_NE(narrow(e.getMessage()).find("Unable to start process '"), std::string::npos);
    }
    // With TRUE the copy fails if the file already exists, so this also confirms that the first
    // start had no program to find.
    ASSERT_TRUE(CopyFileW(wide(unzipPath()).c_str(), program.c_str(), TRUE));
    unzip.unpack(members({L"control.ini"}), str(archive), str(work / L"t"), openOutput());
    EXPECT_TRUE(exists(work / L"t\\control.ini"));
    // The failed run asked for install.bat and this one only for control.ini; a leftover argument
    // would show up as this file.
    EXPECT_FALSE(exists(work / L"t\\install.bat"));
}

TEST_F(UnpackerTest, MembersThatTryToLeaveTheTargetWriteNothingOutside)
{
    const std::string base = narrow(str(work.path()));
    std::string absolute = base + "\\absolute.txt";
    // The same absolute path is tried with forward slashes and with backslashes, since both
    // separate folders on Windows.
    std::string forward = absolute;
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    // Taken literally, "sub/../../climb.txt" goes from target\sub back to target and then to the
    // work folder, which is why climb.txt is looked for there below. The ordinary member
    // inside.txt shows that the odd names do not keep the rest from being extracted.
    const std::wstring archive = writeZip(L"evil.zip", {{"../up.txt", "x"},
                                                        {"..\\back.txt", "x"},
                                                        {"sub/../../climb.txt", "x"},
                                                        {"/rooted.txt", "x"},
                                                        {"\\rooted2.txt", "x"},
                                                        {forward, "x"},
                                                        {absolute, "x"},
                                                        {"C:/drive-rooted.txt", "x"},
                                                        {"inside.txt", "ok"}});
    const std::wstring target = work / L"target";
    Unpacker_t unzip(unzipPath());
    try
    {
        unzip.unpack(str(archive), str(target), openOutput());
    }
    catch (const UnpackerException_t&)
    {
        // Warnings about the stripped names end with a non-zero code; what matters is where files went.
    }
    EXPECT_EQ(readFile(target + L"\\inside.txt"), "ok") << output();
    // The program keeps such members inside, without their climbing or rooting parts.
    EXPECT_TRUE(exists(target + L"\\up.txt")) << output();
    EXPECT_TRUE(exists(target + L"\\rooted.txt")) << output();
    // These are the places the names would reach if used as written: one level above the target,
    // the absolute path, or the root of drive C.
    for (const std::wstring& outside :
         {work / L"up.txt", work / L"back.txt", work / L"climb.txt", work / L"absolute.txt",
          std::wstring(L"C:\\rooted.txt"), std::wstring(L"C:\\rooted2.txt"),
          std::wstring(L"C:\\drive-rooted.txt")})
        EXPECT_FALSE(exists(outside)) << narrow(str(outside)) << "\n" << output();
    // Only the archive, the output file and the target below the work folder.
    WIN32_FIND_DATAW found;
    // Counting everything in the work folder also catches a stray file under a name the list above
    // does not foresee.
    HANDLE find = FindFirstFileW((work / L"*").c_str(), &found);
    int entries = 0;
    do
    {
        ++entries;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // The five are ".", "..", evil.zip, output1.txt and target. A second openOutput() call in this
    // test would add another file and raise the count.
    EXPECT_EQ(entries, 5) << output();
}
