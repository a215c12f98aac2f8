/*
 * Runs the remover against real folders, running programs and held files, and checks three things
 * together: the returned flag, the log lines and what is still on disk. A fixture test builds a
 * tree below top(), calls removeTree with a fresh generator, then reads the captured lines back.
 * The flag is true when something the run should have removed was left behind. The other tests
 * cover the parts the remover rests on: leftover names, the paths it refuses and which entries
 * count as links. A program must still be running during the first removal and be stopped before
 * the run that is expected to clear the rest.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "RemoverTestSupport.h"
#include "framework/core/Exception.h"
#include "setup/installer/EraseNameRandom_t.h"
#include "setup/installer/InUseRemover.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// Goes through String and utf8, as the other expected texts do, so that a path in an expected line
// has the same UTF-8 bytes as in the log.
std::string u8(const fs::path& path)
{
    return utf8(String(path.wstring().c_str()));
}

// One remover run with a fresh generator; lines in out.
bool removeTree(bool leftoversOnly, const CapturedOutput& out, const fs::path& path)
{
    // A new generator starts from the same state each time, so two runs in one process begin with
    // the same sequence number; only the other parts of the name can tell their first names apart.
    EraseNameRandom_t generator;
    // True means something was left behind; a path that was missing from the start gives false,
    // although the failure is logged.
    return removeFilesAndFolders(generator, leftoversOnly, out.stream, String(path.wstring().c_str()));
}

// Compares whole lines. Lines that end in an exception text cannot be checked this way, so the
// tests match those by their beginning.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// A missing line gives lines.size(), one past the last index, so callers must compare the result
// with the size before they trust the order.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

// Looks at one level only and is true for an empty folder, so callers check the number of entries
// as well.
bool allLeftovers(const fs::path& folder)
{
    for (const std::wstring& name : entryNames(folder))
        if (!isEraseLeftover(ConstStringT<wchar_t>(name.c_str())))
            return false;
    return true;
}

class InUseRemoverTest : public ::testing::Test
{
protected:
    // Only forms the path; a test creates the folder itself, often through the first writeFile
    // below it.
    fs::path top() const { return scratch / L"top"; }

    // Streams of the framework may raise in their destructors: held by pointer, closed in TearDown.
    void TearDown() override { capture.reset(); }

    // Must stay declared before capture, whose initializer builds the log path from it, and
    // capture in turn before out, which refers to the object it holds. The log lies beside top(),
    // not in it, so a run on top() never meets the file it is writing.
    ScratchFolder scratch;
    std::unique_ptr<CapturedOutput> capture = std::make_unique<CapturedOutput>(scratch / L"lines.txt");
    CapturedOutput& out = *capture;
};

} // namespace

TEST(EraseNameTest, NamesCarryTicksProcessAndAFreshSequence)
{
    EraseNameRandom_t first;
    EraseNameRandom_t second;
    // The first generator gives two names and the second gives one, so a and again come from the
    // same starting state while b comes from the state after one step.
    const std::string a = utf8(makeEraseName(first));
    const std::string b = utf8(makeEraseName(first));
    const std::string again = utf8(makeEraseName(second));

    // The first group allows a minus sign and its value is not compared, since it changes from run
    // to run. The last group is limited to five digits.
    const std::regex shape(R"(~~erase-(-?[0-9]+)-([0-9]+)-([0-9]{1,5})\.\$\$\$)");
    std::smatch ma, mb, mc;
    ASSERT_TRUE(std::regex_match(a, ma, shape)) << a;
    ASSERT_TRUE(std::regex_match(b, mb, shape)) << b;
    ASSERT_TRUE(std::regex_match(again, mc, shape)) << again;
    EXPECT_EQ(ma[2].str(), std::to_string(GetCurrentProcessId()));
    // range * x >> 32 from the starting state, then the state advances once per name.
    EXPECT_EQ(ma[3].str(), "40367");
    EXPECT_NE(ma[3].str(), mb[3].str());
    // Equal sequence numbers from two fresh generators show that the sequence alone does not make
    // a name unique across runs.
    EXPECT_EQ(ma[3].str(), mc[3].str());
    // Two names were drawn, so the state has advanced twice. Each step computes x * 2083801278 +
    // carry in 64 bits, keeps the low half as x and the high half as the next carry. The second
    // product can wrap past 64 bits, which does no harm because only its low 32 bits are compared.
    EXPECT_EQ(first.x,
              static_cast<std::uint32_t>((std::uint64_t{1733789207u} * 2083801278u + 598978u) * 2083801278u +
                                         ((std::uint64_t{1733789207u} * 2083801278u + 598978u) >> 32)));
}

TEST(EraseNameTest, LeftoverNamesAreMatchedExactly)
{
    // The match needs the exact-case beginning and the exact ending, with nothing before or after
    // them. What stands between is free and may be missing, as in the third case. The near misses
    // differ by one letter's case, one missing character or one trailing space.
    const struct
    {
        const wchar_t* name;
        bool leftover;
    } cases[] = {
        {L"~~erase-1-2-3.$$$", true},
        {L"~~erase-4035980-32-40367.$$$", true},
        {L"~~erase.$$$", true},
        {L"~~Erase-1-2-3.$$$", false},
        {L"~~erase-1-2-3.$$", false},
        {L"x~~erase-1.$$$", false},
        {L"~~erase-1.$$$.txt", false},
        {L"~~eras.$$$", false},
        {L"", false},
        {L"~~erase-1-2-3.$$$ ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isEraseLeftover(ConstStringT<wchar_t>(c.name)), c.leftover) << utf8(String(c.name));
}

// A bare drive such as C: means the current folder on that drive, and .. holds the current folder,
// so both are refused like a root. A share counts as a root too, while a folder directly below it
// is accepted. The accepted paths need not exist.
TEST(CheckRemovablePathTest, RootsEmptyAndCurrentFolderAreRefused)
{
    for (const wchar_t* refused : {L"", L".", L".\\", L"..", L"C:", L"C:\\", L"c:/", L"\\",
                                   L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"})
        EXPECT_THROW(checkRemovablePath(ConstStringT<wchar_t>(refused)), Exception) << utf8(String(refused));
    for (const wchar_t* accepted : {L"C:\\x", L"x", L"..\\x", L".\\x", L"\\\\server\\share\\x"})
        EXPECT_NO_THROW(checkRemovablePath(ConstStringT<wchar_t>(accepted))) << utf8(String(accepted));
}

TEST(CheckRemovablePathTest, PathsThatResolveToARootOrTheCurrentFolderAreRefused)
{
    wchar_t current[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    const std::wstring here(current);
    // Cuts at the last separator: C:\\a\\b gives C:\\a, and C:\\a gives C:, which is refused as
    // well.
    const std::wstring parent = here.substr(0, here.find_last_of(L'\\'));
    // Raises ASCII letters only, which is enough to get a different text for the same folder
    // without depending on a locale.
    const std::wstring upper = [&]
    {
        std::wstring text = here;
        for (wchar_t& c : text)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
        return text;
    }();
    // None of these is a root or the current folder by its text; they become one only after the
    // dots are resolved, the separator is dropped or letter case is ignored. The parent is refused
    // because removing it would take the current folder along.
    for (const std::wstring& refused :
         {std::wstring(L"C:\\x\\.."), std::wstring(L"C:\\x\\..\\."), std::wstring(L"C:\\."),
          std::wstring(L"\\x\\.."), std::wstring(L"x\\.."), std::wstring(L"x\\..\\"), std::wstring(L"..\\.."),
          here, here + L"\\", upper, parent})
        EXPECT_THROW(checkRemovablePath(ConstStringT<wchar_t>(refused.c_str())), Exception)
            << utf8(String(refused.c_str()));
    // The last path is a sibling whose name merely begins with the current folder's: for C:\\work
    // it is C:\\workx. A comparison of beginnings that ignored the separator would refuse it
    // wrongly.
    for (const std::wstring& accepted :
         {std::wstring(L"C:\\x\\..\\y"), std::wstring(L"x\\y\\.."), here + L"\\x", here + L"x"})
        EXPECT_NO_THROW(checkRemovablePath(ConstStringT<wchar_t>(accepted.c_str())))
            << utf8(String(accepted.c_str()));
}

// Changes the current folder for a scope.
class CurrentFolder
{
public:
    // The folder must exist already, or the current folder stays as it was.
    explicit CurrentFolder(const fs::path& folder)
    {
        GetCurrentDirectoryW(MAX_PATH, saved);
        SetCurrentDirectoryW(folder.wstring().c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(saved); }
    // A copy would restore the saved folder a second time, possibly in the middle of another
    // scope.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    wchar_t saved[MAX_PATH] = {};
};

// The folders are compared by identity, not by text: a short name, the extended form or a second letter
// case of the current folder (or of a folder holding it) is refused too.
TEST(CheckRemovablePathTest, OtherSpellingsOfTheCurrentFolderAreRefused)
{
    ScratchFolder scratch;
    // A name with spaces and more than eight characters cannot be its own short name, so the two
    // spellings differ wherever the volume makes short names.
    const fs::path here = scratch / L"Current Long Name";
    fs::create_directories(here / L"Sub Folder");
    // Declared after scratch and so destroyed before it: the process leaves the folder first,
    // since Windows does not delete a folder that is a process's current one.
    CurrentFolder keep(here);
    const std::wstring shortHere = shortName(here.wstring());
    ASSERT_NE(shortHere, here.wstring()) << "the file system gives no short names here";
    // The third entry is the folder holding the current one, in its short form; the last goes down
    // into a subfolder and back up.
    for (const std::wstring& refused : {shortHere, shortHere + L"\\", shortName(scratch.path.wstring()),
                                        L"\\\\?\\" + here.wstring(), shortHere + L"\\Sub Folder\\.."})
        EXPECT_THROW(checkRemovablePath(ConstStringT<wchar_t>(refused.c_str())), Exception)
            << utf8(String(refused.c_str()));
    // Being inside the current folder is no reason to refuse, whichever spelling is used.
    EXPECT_NO_THROW(
        checkRemovablePath(ConstStringT<wchar_t>(shortName((here / L"Sub Folder").wstring()).c_str())));
}

// Windows marks name surrogates with the tag bit 0x20000000. It is set in tags beginning with 0xA
// and clear in those beginning with 0x8 or 0x9, which are ordinary files or folders stored in a
// special way. A zero tag lacks the bit too, yet counts as a link.
TEST(LinkEntryTest, OnlyNameSurrogateReparsePointsAreLinks)
{
    const struct
    {
        std::uint32_t tag;
        bool link;
    } cases[] = {
        {0xA0000003u, true},  // junction (mount point)
        {0xA000000Cu, true},  // symbolic link
        {0u, true},           // no tag told (a link to a folder of the host system, under Wine)
        {0x9000001Au, false}, // cloud-file placeholder
        {0x9000101Au, false}, // cloud-file placeholder, another provider
        {0x80000013u, false}, // deduplicated file
        {0x80000017u, false}, // compressed system file
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isLinkEntry(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, c.tag), c.link)
            << c.tag;
        // Without the reparse attribute the tag has no meaning, so even a junction's tag must not
        // make a link.
        EXPECT_FALSE(isLinkEntry(FILE_ATTRIBUTE_DIRECTORY, c.tag)) << c.tag;
    }
}

TEST_F(InUseRemoverTest, EmptyFolderAndMissingPath)
{
    fs::create_directories(top());
    EXPECT_FALSE(removeTree(false, out, top()));
    EXPECT_FALSE(fs::exists(top()));

    const fs::path missing = scratch / L"missing";
    // The failure is logged, but nothing is left on disk to clean up later, so the result is still
    // false.
    EXPECT_FALSE(removeTree(false, out, missing));
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_EQ(lines[0], "Removed directory: " + u8(top()));
    // Only the beginning is compared, because the text after it comes from the exception.
    EXPECT_EQ(lines[1].rfind("Can't remove: " + u8(missing) + " - exception: ", 0), 0u) << lines[1];
}

TEST_F(InUseRemoverTest, TopFileAndTrailingSeparator)
{
    writeFile(top() / L"only.txt", "x");
    EXPECT_FALSE(removeTree(false, out, top() / L"only.txt"));
    writeFile(top() / L"sub" / L"f.txt", "x");
    // The separator must neither hinder the removal nor show up in the log: the last line names
    // the folder without it.
    EXPECT_FALSE(removeTree(false, out, fs::path(top().wstring() + L"\\")));
    EXPECT_FALSE(fs::exists(top()));
    const std::vector<std::string> lines = out.lines();
    // Both runs write to the same capture, so the first line belongs to the single file and the
    // last to the folder run.
    EXPECT_EQ(lines.front(), "Removed file " + u8(top() / L"only.txt"));
    EXPECT_EQ(lines.back(), "Removed directory: " + u8(top()));
}

TEST_F(InUseRemoverTest, DeferredFoldersGoDeepestFirst)
{
    const fs::path a = top() / L"a", b = a / L"b", c = b / L"c";
    writeFile(a / L"1.txt", "1");
    writeFile(b / L"2.txt", "2");
    writeFile(c / L"3.txt", "3");
    EXPECT_FALSE(removeTree(false, out, a));
    const std::vector<std::string> lines = out.lines();
    const std::size_t ic = indexOf(lines, "Removed directory: " + u8(c));
    const std::size_t ib = indexOf(lines, "Removed directory: " + u8(b));
    const std::size_t ia = indexOf(lines, "Removed directory: " + u8(a));
    // With the two comparisons below, this proves that all three lines exist: ic < ib < ia < size
    // leaves no room for a missing line's index.
    ASSERT_LT(ia, lines.size()) << out.text();
    EXPECT_LT(ic, ib);
    EXPECT_LT(ib, ia);
    // Three files and three folders, one line for each.
    EXPECT_EQ(lines.size(), 6u) << out.text();
    EXPECT_FALSE(fs::exists(a));
}

// A running program cannot be deleted but can be renamed: everything else goes, the program and the
// folders holding it get leftover names, the top folder stays; after the program ends a leftovers-only
// run removes the rest.
TEST_F(InUseRemoverTest, RunningProgramIsRenamedAndRemovedLater)
{
    const fs::path bin = top() / L"bin";
    writeFile(top() / L"a.txt", "a");
    writeFile(bin / L"lib" / L"x.dll", "x");
    writeFile(top() / L"doc" / L"readme.txt", "r");
    fs::create_directories(top() / L"empty");
    // Started before the removal, so that the executable is in use when the run reaches it.
    RunningProgram program(bin / L"prog.exe", scratch / L"control");
    ASSERT_TRUE(program.isRunning());

    EXPECT_TRUE(removeTree(false, out, top()));
    std::vector<std::string> lines = out.lines();
    for (const fs::path& file : {top() / L"a.txt", bin / L"lib" / L"x.dll", top() / L"doc" / L"readme.txt"})
        EXPECT_TRUE(contains(lines, "Removed file " + u8(file))) << u8(file) << "\n" << out.text();
    for (const fs::path& folder : {bin / L"lib", top() / L"doc", top() / L"empty"})
        EXPECT_TRUE(contains(lines, "Removed directory: " + u8(folder))) << u8(folder) << "\n" << out.text();
    EXPECT_TRUE(contains(lines, "Cannot remove file now (scheduled): " + u8(bin / L"prog.exe")))
        << out.text();
    EXPECT_TRUE(contains(lines, "Cannot remove directory now (scheduled): " + u8(bin))) << out.text();
    // Three files, three folders and the two scheduled entries. The top folder stays without a
    // line of its own.
    EXPECT_EQ(lines.size(), 8u) << out.text();

    ASSERT_TRUE(fs::exists(top()));
    const std::set<std::wstring> left = entryNames(top());
    ASSERT_EQ(left.size(), 1u);
    // The new name holds ticks and a sequence number, so it is read from the disk instead of being
    // predicted.
    const fs::path renamedBin = top() / *left.begin();
    EXPECT_TRUE(allLeftovers(top()));
    ASSERT_EQ(entryNames(renamedBin).size(), 1u);
    EXPECT_TRUE(allLeftovers(renamedBin));

    // A leftovers-only run while the program still runs renames it once more and reports it left; one
    // after it ends clears all.
    const fs::path firstExeName = renamedBin / *entryNames(renamedBin).begin();
    // A separate capture, so that the earlier eight lines do not mix with this run's.
    CapturedOutput again(scratch / L"again.txt");
    EXPECT_TRUE(removeTree(true, again, top()));
    // A single line: the folder already has a leftover name, so it is neither renamed nor reported
    // again, and renamedBin remains valid below.
    EXPECT_EQ(again.lines(),
              std::vector<std::string>{"Cannot remove file now (scheduled): " + u8(firstExeName)});
    ASSERT_EQ(entryNames(renamedBin).size(), 1u);
    EXPECT_TRUE(allLeftovers(renamedBin));
    // Read again because the run above changed the program's name; firstExeName no longer exists.
    const fs::path renamedExe = renamedBin / *entryNames(renamedBin).begin();
    program.stop();
    CapturedOutput last(scratch / L"last.txt");
    EXPECT_FALSE(removeTree(true, last, top()));
    lines = last.lines();
    ASSERT_EQ(lines.size(), 2u) << last.text();
    EXPECT_EQ(lines[0], "Removed file " + u8(renamedExe));
    EXPECT_EQ(lines[1], "Removed directory: " + u8(renamedBin));
    // The top folder is kept although it is now empty, as its own name is not a leftover name.
    EXPECT_TRUE(fs::exists(top()));
    EXPECT_TRUE(entryNames(top()).empty());
}

TEST_F(InUseRemoverTest, LeftoversOnlyKeepsOrdinaryEntries)
{
    writeFile(top() / L"x.dll", "x");
    writeFile(top() / L"~~erase-1-2-3.$$$", "old");
    writeFile(top() / L"~~Erase-7-8-9.$$$", "other case");
    writeFile(top() / L"sub" / L"~~erase-9-9-9.$$$", "deep");
    writeFile(top() / L"~~erase-4-5-6.$$$" / L"y.txt", "y");
    // True because of the leftover folder that still holds y.txt. The ordinary x.dll would not
    // cause it: the next test keeps such a file too and gets false.
    EXPECT_TRUE(removeTree(true, out, top()));
    EXPECT_EQ(entryNames(top()),
              (std::set<std::wstring>{L"x.dll", L"~~Erase-7-8-9.$$$", L"sub", L"~~erase-4-5-6.$$$"}));
    // An ordinary folder is searched for leftovers, but stays even when that empties it.
    EXPECT_TRUE(entryNames(top() / L"sub").empty());
    EXPECT_TRUE(fs::exists(top() / L"~~erase-4-5-6.$$$" / L"y.txt"));
    const std::vector<std::string> lines = out.lines();
    // The leftover folder that could not go has no line; only the returned flag tells of it.
    EXPECT_EQ(lines.size(), 2u) << out.text();
    EXPECT_TRUE(contains(lines, "Removed file " + u8(top() / L"~~erase-1-2-3.$$$")));
    EXPECT_TRUE(contains(lines, "Removed file " + u8(top() / L"sub" / L"~~erase-9-9-9.$$$")));
}

// What a leftovers-only run would remove is collected without removing anything: the same entries in the
// order that run removes them (files as found, then the leftover folders deepest first, so every folder
// comes after what it holds), each relative to the folder.
TEST_F(InUseRemoverTest, LeftoversBelowAreWhatALeftoversOnlyRunRemovesInItsOrder)
{
    writeFile(top() / L"x.dll", "x");
    writeFile(top() / L"~~erase-1-2-3.$$$", "old");
    writeFile(top() / L"sub" / L"~~erase-9-9-9.$$$", "deep");
    writeFile(top() / L"~~erase-4-5-6.$$$" / L"~~erase-7-7-7.$$$", "in a leftover folder");
    fs::create_directories(top() / L"~~erase-4-5-6.$$$" / L"~~erase-8-8-8.$$$" / L"~~erase-0-0-0.$$$");

    // Must come before the removal, which takes away the entries to be listed.
    const std::vector<String> found = leftoversBelow(String(top().wstring().c_str()));
    EXPECT_TRUE(fs::exists(top() / L"~~erase-1-2-3.$$$"));
    EXPECT_TRUE(fs::exists(top() / L"~~erase-4-5-6.$$$" / L"~~erase-8-8-8.$$$" / L"~~erase-0-0-0.$$$"));
    EXPECT_TRUE(out.lines().empty()) << out.text();

    std::vector<std::string> collected;
    collected.reserve(found.size());
    // The collected paths are relative and the logged ones are full, so top() is put in front
    // before the two are compared.
    for (const String& path : found)
        collected.push_back(u8(top() / path.cStr()));
    EXPECT_FALSE(removeTree(true, out, top()));
    std::vector<std::string> removed;
    for (const std::string& line : out.lines())
    {
        // Strips the known beginnings and drops other lines. The comparison of whole vectors below
        // then checks the order as well as the entries.
        for (const std::string head : {"Removed file ", "Removed directory: "})
            if (line.rfind(head, 0) == 0)
                removed.push_back(line.substr(head.size()));
    }
    EXPECT_EQ(collected, removed) << out.text();
    // Three files (1-2-3, 9-9-9, 7-7-7) and three folders (0-0-0, 8-8-8, 4-5-6).
    EXPECT_EQ(removed.size(), 6u) << out.text();
    EXPECT_EQ(entryNames(top()), (std::set<std::wstring>{L"x.dll", L"sub"}));
    EXPECT_TRUE(leftoversBelow(String(top().wstring().c_str())).empty());
}

// Held without delete sharing, a file can be neither deleted nor moved: the move's failure is reported,
// the file keeps its name and the run reports something left.
TEST_F(InUseRemoverTest, FileThatCannotBeMovedIsReported)
{
    writeFile(top() / L"free.txt", "f");
    HeldFile held(top() / L"held.txt");
    ASSERT_TRUE(held.isHeld());
    EXPECT_TRUE(removeTree(false, out, top()));
    EXPECT_EQ(entryNames(top()), std::set<std::wstring>{L"held.txt"});
    const std::vector<std::string> lines = out.lines();
    EXPECT_TRUE(contains(lines, "Removed file " + u8(top() / L"free.txt"))) << out.text();
    // The line is searched for by its beginning, since its end is the exception's text.
    bool renameFailed = false;
    for (const std::string& line : lines)
        renameFailed =
            renameFailed || line.rfind("Can't rename: " + u8(top() / L"held.txt") + " - exception: ", 0) == 0;
    EXPECT_TRUE(renameFailed) << out.text();
    held.release();
}

// A file in use named by its short name or with a trailing dot: its leftover name goes into its own folder,
// cut at the path's own last separator, not at the length of the long name.
TEST_F(InUseRemoverTest, FileNamedByAnotherSpellingIsRenamedInItsOwnFolder)
{
    const fs::path folder = top() / L"Long Folder Name";
    RunningProgram first(folder / L"first running program.exe", scratch / L"control 1");
    RunningProgram second(folder / L"second running program.exe", scratch / L"control 2");
    ASSERT_TRUE(first.isRunning());
    ASSERT_TRUE(second.isRunning());
    const std::wstring shortFirst = shortName((folder / L"first running program.exe").wstring());
    ASSERT_NE(shortFirst, (folder / L"first running program.exe").wstring());

    EXPECT_TRUE(removeTree(false, out, fs::path(shortFirst)));
    // Windows drops a trailing dot when it resolves a path, so this opens the program although the
    // text is one character longer than the file's name.
    EXPECT_TRUE(removeTree(false, out, fs::path((folder / L"second running program.exe").wstring() + L".")));
    // The log repeats each path as the caller spelled it, short name and trailing dot included.
    EXPECT_EQ(out.lines(),
              (std::vector<std::string>{
                  "Cannot remove file now (scheduled): " + utf8(String(shortFirst.c_str())),
                  "Cannot remove file now (scheduled): " + u8(folder) + "\\second running program.exe.",
              }));
    EXPECT_EQ(entryNames(folder).size(), 2u);
    EXPECT_TRUE(allLeftovers(folder));
    // The listings of the parent folders show that no renamed file ended up a level too high.
    EXPECT_EQ(entryNames(top()), std::set<std::wstring>{L"Long Folder Name"});
    EXPECT_EQ(entryNames(scratch.path),
              (std::set<std::wstring>{L"top", L"control 1", L"control 2", L"lines.txt"}));
}

// A folder that is some program's current folder cannot go (a sharing violation, not "not empty"): it
// counts as left behind, so that the caller registers it for a later clean-up.
TEST_F(InUseRemoverTest, FolderThatIsAProgramsCurrentFolderIsLeftBehind)
{
    const fs::path busy = top() / L"busy";
    writeFile(busy / L"f.txt", "f");
    // The program file lies outside busy, so the only thing holding that folder is its use as the
    // current folder.
    RunningProgram program(scratch / L"bin" / L"sleeper.exe", scratch / L"control", busy);
    ASSERT_TRUE(program.isRunning());

    // The log line has the same form as for a missing path, yet here the result is true, because
    // the folder still exists.
    EXPECT_TRUE(removeTree(false, out, busy));
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(entryNames(busy).empty());
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u) << out.text();
    EXPECT_EQ(lines[0], "Removed file " + u8(busy / L"f.txt"));
    EXPECT_EQ(lines[1].rfind("Can't remove: " + u8(busy) + " - exception: ", 0), 0u) << lines[1];

    program.stop();
    CapturedOutput after(scratch / L"after.txt");
    EXPECT_FALSE(removeTree(false, after, busy));
    EXPECT_FALSE(fs::exists(busy));
}

// A tree deeper than 260 characters goes like any other.
TEST_F(InUseRemoverTest, TreeLongerThanTheOldPathLimitIsRemoved)
{
    fs::path deep = top();
    // Each level adds 41 characters, a separator and forty letters, so the loop ends with a path
    // of 300 to 340 characters while each name stays short enough for the file system.
    while (deep.wstring().size() < 300)
        deep /= std::wstring(40, L'd');
    writeFile(deep / L"file.txt", "deep");
    writeFile(top() / L"~~erase-1-2-3.$$$", "old");
    ASSERT_GT((deep / L"file.txt").wstring().size(), 300u);

    // The first run removes just the leftover beside the deep tree; false shows that the long path
    // below did not count as a failure.
    EXPECT_FALSE(removeTree(true, out, top()));
    EXPECT_TRUE(fs::exists(deep / L"file.txt"));
    EXPECT_FALSE(removeTree(false, out, top()));
    EXPECT_FALSE(fs::exists(top()));
    EXPECT_TRUE(contains(out.lines(), "Removed file " + u8(deep / L"file.txt"))) << out.text();
}
