// Manifest scanner: manifests read key by key, real archives scanned through the unzip program, the
// lines on the output, and the errors for bad items and refused manifests.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ToolsFixture.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/platform/Md5.h"
#include "setup/packages/PkgScanner_t.h"
#include "setup/packages/UnpackerException_t.h"

using namespace Corvane;
using namespace CorvaneTest;
using namespace TrmTest;
using TrmSetup::PackageID_t;
using TrmSetup::PackageMap_t;
using TrmSetup::PackageRecord_t;
using TrmSetup::PackageReference_t;
using TrmSetup::PkgScanner_t;

namespace
{

// Tests the manifest scanner along two paths. In the short one a test writes control.ini into the
// folder given to the scanner at construction and calls readControl, so key parsing is exercised
// without an archive. In the long one a test builds real zip files, passes them to scanPackage or
// scanFolder, and checks the package map and the collected output. A test has one scanner and one
// manifest folder, so a later control.ini has to replace the earlier one. Helpers turn a raised
// error into its message, which lets tables of cases compare plain text.
const std::string digestA = "0123456789abcdef0123456789ABCDEF";

// Holds the folder and the scanner behind pointers so that TearDown can destroy them at a chosen
// moment, while the tests use them through plain references. Those references are valid until
// TearDown runs.
class PkgScannerTest : public ToolsSuite
{
protected:
    // The base suite is constructed first, so its unzipPath and openOutput can be called here. The
    // members are then built in the order of their declarations, not of this list: the folder has
    // to exist before it is dereferenced for the scanner.
    PkgScannerTest()
        : manifestFolder(new TrmSetup::TempFld_t),
          scannerObject(new PkgScanner_t(unzipPath(), *manifestFolder, openOutput())),
          manifests(*manifestFolder), scanner(*scannerObject)
    {
    }
    // The members' destructors may raise: they go here, where a failure is reported.
    void TearDown() override
    {
        // The scanner was given the folder, so it goes first. After these two resets the
        // references manifests and scanner dangle and must not be used.
        scannerObject.reset();
        manifestFolder.reset();
    }

    // Reads a manifest text as if it had just been extracted.
    void read(const std::string& text, PackageRecord_t& record, PackageID_t& id)
    {
        // readControl takes no path: it looks for this file name in the folder the scanner was
        // built with. Another name here would leave the scanner without its input.
        writeFile(wide(manifests.makePath(L"control.ini")), text);
        scanner.readControl(record, id);
    }
    // The message of the error that reading the manifest raises.
    std::string readError(const std::string& text, std::string* function = nullptr)
    {
        PackageRecord_t record;
        PackageID_t id;
        try
        {
            read(text, record, id);
        }
        catch (const Exception& e)
        {
            // The function name is optional output. It stays untouched when nothing is raised, so
            // a caller that checks it should start with an empty string.
            if (function)
                *function = e.getLocation().function;
            return narrow(e.getMessage());
        }
        // A text that matches no expected message: a case that should fail but does not shows up
        // as a readable mismatch instead of passing.
        return "<no error>";
    }
    // Scans one archive and returns the error message, or the marker text when nothing was raised.
    // Whatever was indexed stays in the caller's map, so the caller can check that a refused
    // archive added nothing.
    std::string scanError(const std::wstring& archive, PackageMap_t& map)
    {
        try
        {
            // The display name is the part after the last backslash: "C:\w\a.zip" gives "a.zip".
            // Without a backslash find_last_of returns npos, and npos + 1 wraps to 0, so the whole
            // text is used.
            scanner.scanPackage(map, str(archive), str(archive.substr(archive.find_last_of(L'\\') + 1)));
        }
        catch (const Exception& e)
        {
            return narrow(e.getMessage());
        }
        return "<no error>";
    }
    static std::string md5Of(const std::string& bytes) { return md5Hex(bytes.data(), bytes.size()); }
    // Builds a minimal manifest that scanPackage accepts. The extra text lands in the same section
    // because no other header follows, and its lines must bring their own line ends.
    static std::string manifest(const std::string& name, const std::string& version,
                                const std::string& more = "")
    {
        return "[package]\r\nname=" + name + "\r\nversion=" + version + "\r\n" + more;
    }

    // The order of these four members matters: both pointers must be filled before the references
    // below bind to what they point at. Moving a reference above its pointer would dereference a
    // pointer that is not yet set.
    std::unique_ptr<TrmSetup::TempFld_t> manifestFolder;
    std::unique_ptr<PkgScanner_t> scannerObject;
    TrmSetup::TempFld_t& manifests;
    PkgScanner_t& scanner;
};

// Reference in its printed form, so one comparison covers name, operator and version together, as
// in "lib (>= 1.0)".
std::string refText(const PackageReference_t& r)
{
    return narrow(r.toString());
}

} // namespace

// One manifest with many keys at once, so that a key stored in the wrong field shows up as a wrong
// value in another.
TEST_F(PkgScannerTest, EveryKeyOfTheManifest)
{
    PackageRecord_t record;
    PackageID_t id;
    // The name in [other] must not win over the one in [Package]. Section and key names are
    // spelled in mixed case on purpose, and the depends lines are scattered among other keys to
    // show that repeated keys add up instead of replacing each other.
    read("[other]\r\nname=wrong\r\n"
         "[Package]\r\n"
         "Name=tool\r\n"
         "version=1.2\r\n"
         "depends=base\r\n"
         "conflicts=old (< 2)\r\n"
         "Depends=lib (>= 1.0)\r\n"
         "replaces=tool-legacy\r\n"
         "implements=editor (= 1.2)\r\n"
         "triggers=menu\r\n"
         "DEPENDS=extra (<> 3)\r\n"
         "install=install.bat\r\n"
         "uninstall=uninstall.bat\r\n"
         "postInstall=post.bat\r\n"
         "preUninstall=pre.bat\r\n"
         "reconfigure=reconf.bat\r\n"
         "installer=1.2.4\r\n"
         "isLib=yes\r\n"
         "isGroup=1\r\n"
         "appName=Tool \xC3\xA9\r\n"
         "download=http://host/a%20b.dat a.dat (120, " +
             digestA +
             ")\r\n"
             "download=  http://host/x.bin\tx.bin\t(7,ffffffffffffffffffffffffffffffff)  \r\n"
             "download=http://host/big.iso big.iso (18446744073709551615, " +
             digestA +
             ")\r\n"
             "updateMode=manual\r\n",
         record, id);
    EXPECT_EQ(narrow(id.name), "tool");
    EXPECT_EQ(narrow(id.version), "1.2");
    // Depends, depends and DEPENDS count as the same key, and the entries keep the order of the
    // lines: base, lib, extra.
    ASSERT_EQ(record.depends.getCount(), 3u);
    EXPECT_EQ(refText(record.depends[0]), "base");
    EXPECT_EQ(refText(record.depends[1]), "lib (>= 1.0)");
    EXPECT_EQ(refText(record.depends[2]), "extra (<> 3)");
    ASSERT_EQ(record.conflicts.getCount(), 1u);
    EXPECT_EQ(refText(record.conflicts[0]), "old (< 2)");
    ASSERT_EQ(record.replaces.getCount(), 1u);
    EXPECT_EQ(refText(record.replaces[0]), "tool-legacy");
    ASSERT_EQ(record.implements.getCount(), 1u);
    EXPECT_EQ(refText(record.implements[0]), "editor (= 1.2)");
    ASSERT_EQ(record.triggers.getCount(), 1u);
    EXPECT_EQ(refText(record.triggers[0]), "menu");
    // The order here is that of the script indices in the record. The loop runs to scriptCount, so
    // a script kind added there needs an entry here too, or the loop reads past the end of this
    // array.
    const char* scripts[] = {"install.bat", "uninstall.bat", "post.bat", "pre.bat", "reconf.bat"};
    for (int k = 0; k < PackageRecord_t::scriptCount; ++k)
        EXPECT_EQ(narrow(record.scripts[k]), scripts[k]);
    EXPECT_EQ(narrow(record.installer), "1.2.4");
    EXPECT_TRUE(record.isLib);
    EXPECT_TRUE(record.isGroup);
    // The bytes C3 A9 are the UTF-8 form of one accented letter. Getting them back shows that the
    // manifest was decoded as UTF-8 and not byte by byte.
    EXPECT_EQ(narrow(record.appName), "Tool \xC3\xA9");
    ASSERT_EQ(record.downloads.getCount(), 3u);
    // The address is kept as written: %20 is not turned into a blank.
    EXPECT_EQ(narrow(record.downloads[0].url), "http://host/a%20b.dat");
    EXPECT_EQ(narrow(record.downloads[0].target), "a.dat");
    EXPECT_EQ(record.downloads[0].size, 120u);
    // Stored in lower case: the download check compares lower-case digests.
    EXPECT_EQ(narrow(record.downloads[0].md5), "0123456789abcdef0123456789abcdef");
    // This line has blanks before the address, tabs between the parts, no blank after the comma
    // and blanks at the end. None of them may end up in the fields.
    EXPECT_EQ(narrow(record.downloads[1].url), "http://host/x.bin");
    EXPECT_EQ(narrow(record.downloads[1].target), "x.bin");
    EXPECT_EQ(record.downloads[1].size, 7u);
    // Sizes are read exactly in 64 bits.
    EXPECT_EQ(record.downloads[2].size, 18446744073709551615ull);
    EXPECT_EQ(record.updateMode, PackageRecord_t::updateManual);
}

TEST_F(PkgScannerTest, AbsentKeysKeepTheDefaults)
{
    PackageRecord_t record;
    PackageID_t id;
    read("[package]\r\nname=bare\r\nversion=1\r\n", record, id);
    // Counts cannot be negative, so a sum of zero means that the six lists are empty.
    EXPECT_EQ(record.depends.getCount() + record.conflicts.getCount() + record.replaces.getCount() +
                  record.implements.getCount() + record.triggers.getCount() + record.downloads.getCount(),
              0u);
    for (const String& script : record.scripts)
        EXPECT_TRUE(script.isEmpty());
    EXPECT_FALSE(record.isLib);
    EXPECT_FALSE(record.isGroup);
    EXPECT_TRUE(record.installer.isEmpty());
    EXPECT_TRUE(record.appName.isEmpty());
    // A missing updateMode means automatic updates. The next test shows that a key present with an
    // empty value is an error instead.
    EXPECT_EQ(record.updateMode, PackageRecord_t::updateAuto);
}

// Values of updateMode must match exactly, case included, although key names ignore case. Booleans
// are more lenient: they accept several words in any of the tested spellings, and numbers.
TEST_F(PkgScannerTest, UpdateModeAndBooleanValues)
{
    struct Case
    {
        // The empty line stands for a manifest without the key and expects the default, 0. "autom"
        // starts with a valid word and still fails, so the whole value is compared.
        const char* line;
        int updateMode; // -1: error
    } modes[] = {{"updateMode=auto", 0},
                 {"updateMode=admin", 1},
                 {"updateMode=manual", 2},
                 {"updateMode=off", 3},
                 {"", 0},
                 {"updateMode=Manual", -1},
                 {"updateMode=", -1},
                 {"updateMode=autom", -1}};
    for (const Case& c : modes)
    {
        // There is no name or version here, and readControl accepts that. Their absence is refused
        // later, in scanPackage.
        const std::string text = "[package]\r\n" + std::string(c.line) + "\r\n";
        if (c.updateMode < 0)
        {
            std::string function;
            EXPECT_EQ(readError(text, &function), "Invalid argument for updateMode") << c.line;
            // Checking the raising function as well as the message makes sure the error comes from
            // the updateMode parser and not from some other step.
            EXPECT_EQ(function, "TrmSetup::PkgScanner_t::readUpdateMode");
        }
        else
        {
            PackageRecord_t record;
            PackageID_t id;
            read(text, record, id);
            EXPECT_EQ(record.updateMode, c.updateMode) << c.line;
        }
    }
    struct Flag
    {
        // A number counts as true unless it is zero, so "7" gives true and "0" gives false.
        const char* value;
        bool expected;
    } flags[] = {{"yes", true}, {"TRUE", true}, {"On", true},   {"1", true},
                 {"7", true},   {"no", false},  {"off", false}, {"0", false}};
    for (const Flag& f : flags)
    {
        PackageRecord_t record;
        PackageID_t id;
        // The same value goes to both flags, which shows that they share one set of rules.
        read("[package]\r\nisLib=" + std::string(f.value) + "\r\nisGroup=" + f.value + "\r\n", record, id);
        EXPECT_EQ(record.isLib, f.expected) << f.value;
        EXPECT_EQ(record.isGroup, f.expected) << f.value;
    }
    PackageRecord_t record;
    PackageID_t id;
    // "maybe" is neither a known word nor a number, and the error raised is the one for a
    // malformed number.
    EXPECT_THROW(read("[package]\r\nisLib=maybe\r\n", record, id), InvalidNumberFormatException);
}

// An item that cannot be parsed stops the read, and the message repeats the offending text so that
// the manifest's author can find it.
TEST_F(PkgScannerTest, BadItemErrors)
{
    struct Case
    {
        std::string line;
        std::string message;
        // References of different kinds name the same function because depends, conflicts and
        // triggers share one parser. The triggers case puts a good line first, to show that a
        // later bad one is still caught. In the last download case the user name and password are
        // replaced by *** before the address enters the message.
        const char* function;
    } cases[] = {
        {"depends=foo bar",
         "Cannot parse item: depends:foo bar, because:\r\nInvalid parameter 1: 'Unable parse reference'",
         "TrmSetup::PkgScanner_t::readDepends"},
        {"conflicts=a (=> 1)",
         "Cannot parse item: conflicts:a (=> 1), because:\r\nInvalid parameter 1: 'Parser error'",
         "TrmSetup::PkgScanner_t::readDepends"},
        {"Triggers=ok\r\ntriggers=x y",
         "Cannot parse item: triggers:x y, because:\r\nInvalid parameter 1: 'Unable parse reference'",
         "TrmSetup::PkgScanner_t::readDepends"},
        // The digest must be exactly 32 hex digits.
        {"download=http://h/x x.dat (120, 00ff)",
         "Unable parse download definition: http://h/x x.dat (120, 00ff)",
         "TrmSetup::PkgScanner_t::readDownloads"},
        {"download=http://h/x x.dat (120, " + digestA + "0)",
         "Unable parse download definition: http://h/x x.dat (120, " + digestA + "0)",
         "TrmSetup::PkgScanner_t::readDownloads"},
        {"download=http://h/x x.dat (120, " + digestA.substr(0, 31) + "g)",
         "Unable parse download definition: http://h/x x.dat (120, " + digestA.substr(0, 31) + "g)",
         "TrmSetup::PkgScanner_t::readDownloads"},
        // No blank allowed between "(" and the size; three parts are needed.
        {"download=http://h/x x.dat ( 120, " + digestA + ")",
         "Unable parse download definition: http://h/x x.dat ( 120, " + digestA + ")",
         "TrmSetup::PkgScanner_t::readDownloads"},
        {"download=http://h/x (120, " + digestA + ")",
         "Unable parse download definition: http://h/x (120, " + digestA + ")",
         "TrmSetup::PkgScanner_t::readDownloads"},
        // A size beyond 64 bits is refused, never wrapped.
        {"download=http://h/x x.dat (18446744073709551616, " + digestA + ")",
         "Unable parse download definition: http://h/x x.dat (18446744073709551616, " + digestA + ")",
         "TrmSetup::PkgScanner_t::readDownloads"},
        {"download=https://me:secret@h/x x.dat (1, 2)",
         "Unable parse download definition: https://***@h/x x.dat (1, 2)",
         "TrmSetup::PkgScanner_t::readDownloads"},
    };
    for (const Case& c : cases)
    {
        std::string function;
        // The case's line follows a valid name, so the item under test is what raises the error.
        EXPECT_EQ(readError("[package]\r\nname=p\r\n" + c.line + "\r\n", &function), c.message) << c.line;
        EXPECT_EQ(function, c.function) << c.line;
    }
}

// The file name decides what a folder scan picks up: the ending must be .zip in lower case. The
// two other archives hold valid manifests, so nothing but their names can keep them out of the
// map.
TEST_F(PkgScannerTest, ScansOnlyExactLowerCaseZipAndPrintsItsLine)
{
    CreateDirectoryW((work / L"repo").c_str(), nullptr);
    // The bytes are kept in a variable because the expected size and digest are computed from them
    // further down.
    const std::string a =
        makeZip({{"control.ini", manifest("alpha", "1.0", "depends=base\r\n")}, {"bin/a.exe", "MZ"}});
    writeFile(work / L"repo\\a.zip", a);
    writeFile(work / L"repo\\b.ZIP", makeZip({{"control.ini", manifest("bravo", "1.0")}}));
    writeFile(work / L"repo\\c.zip.bak", makeZip({{"control.ini", manifest("charlie", "1.0")}}));
    writeFile(work / L"repo\\notes.txt", "not an archive");
    PackageMap_t map;
    scanner.scanFolder(map, str(work / L"repo"));
    ASSERT_EQ(map.getCount(), 1u);
    // The count was asserted to be 1 just above, so the iterator has an item to give.
    const PackageMap_t::Pair& entry = map.getFwIter().getNext();
    EXPECT_EQ(narrow(entry.key.name), "alpha");
    EXPECT_EQ(narrow(entry.key.version), "1.0");
    // The location is the name relative to the scanned folder, not the full path.
    EXPECT_EQ(narrow(entry.value.location), "a.zip");
    EXPECT_EQ(entry.value.size, a.size());
    EXPECT_EQ(narrow(entry.value.md5), md5Of(a));
    ASSERT_EQ(entry.value.depends.getCount(), 1u);
    // The program's own lines come first, then the scanner's line.
    const std::string line =
        "Package: a.zip size: " + std::to_string(a.size()) + ": md5: " + md5Of(a) + "\r\n";
    const std::string out = output();
    // Has to be an assertion that stops the test: with a shorter output the subtraction in the
    // next line would wrap around and substr would raise.
    ASSERT_GE(out.size(), line.size()) << out;
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
    EXPECT_EQ(out.find("b.ZIP"), std::string::npos) << out;
    EXPECT_EQ(out.find("c.zip.bak"), std::string::npos) << out;
}

// Two archives with the same name and version compete for one key. The second has another appName
// and one more file, so a record that was replaced or mixed would be noticed.
TEST_F(PkgScannerTest, FirstArchiveOfAnIdentityStays)
{
    const std::wstring first =
        writeZip(L"first.zip", {{"control.ini", manifest("same", "2.0", "appName=First\r\n")}});
    const std::wstring second =
        writeZip(L"second.zip", {{"control.ini", manifest("same", "2.0", "appName=Second\r\n")}, {"x", "y"}});
    PackageMap_t map;
    scanner.scanPackage(map, str(first), String(L"first.zip"));
    scanner.scanPackage(map, str(second), String(L"second.zip"));
    ASSERT_EQ(map.getCount(), 1u);
    const auto* found = map.find(PackageID_t(String(L"same"), String(L"2.0")));
    // Stops the test on a null result, because the next lines dereference it.
    ASSERT_NE(found, nullptr);
    const PackageRecord_t* record = &found->value;
    EXPECT_EQ(narrow(record->location), "first.zip");
    EXPECT_EQ(narrow(record->appName), "First");
}

// Refusal through scanPackage reaches the caller as an error that names the archive first and then
// gives the reason. The manifest with neither name nor version reports the name, so that check
// comes first.
TEST_F(PkgScannerTest, RefusedManifestsNameTheArchive)
{
    struct Case
    {
        const char* file;
        std::string manifest;
        std::string reason;
    } cases[] = {
        {"noname.zip", "[package]\r\nversion=1\r\n", "The manifest gives no package name"},
        {"noversion.zip", "[package]\r\nname=p\r\n", "The manifest gives no package version"},
        {"empty.zip", "[package]\r\n", "The manifest gives no package name"},
    };
    PackageMap_t map;
    for (const Case& c : cases)
    {
        // Widens the name character by character, which is right for plain ASCII names like those
        // in the table.
        const std::wstring archive =
            writeZip(std::wstring(c.file, c.file + std::strlen(c.file)), {{"control.ini", c.manifest}});
        const std::string message = scanError(archive, map);
        const std::string head =
            "Invalid manifest in package archive: " + std::string(c.file) + ", because:\r\n";
        EXPECT_EQ(message.substr(0, head.size()), head) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // One map served all the cases, so this shows that none of the refused archives left an entry
    // behind.
    EXPECT_EQ(map.getCount(), 0u);
}

// Names and versions become files only in their file-name form, so odd ones are indexed; a package whose
// fields would be unsafe paths or forge lines is left out alone, named on the output, and the scan goes on.
TEST_F(PkgScannerTest, UnsafePackagesAreLeftOutAndNamedOddNamesAreIndexed)
{
    struct Case
    {
        // The first four cases are indexed, the other five refused. A device name shows the
        // difference: "aux" is fine as a package name, while CON as an install script is refused
        // because it would be used as a file name.
        const char* file;
        std::string manifest;
        const char* refusal; // null: indexed
    } cases[] = {
        {"colon.zip", manifest("p", "1:2.0"), nullptr},
        {"dot.zip", manifest("q", "1.0."), nullptr},
        {"device.zip", manifest("aux", "1"), nullptr},
        {"climb.zip", manifest("..\\up", "1/2"), nullptr},
        {"script.zip", manifest("s", "1", "install=CON\r\n"),
         "Package 's 1' refused: install 'CON' is not a plain file name"},
        {"target.zip", manifest("t", "1", "download=http://h/x ..\\x.dat (1, " + digestA + ")\r\n"),
         "Package 't 1' refused: download target '..\\x.dat' is not a plain file name"},
        {"comma.zip", manifest("a,b", "1"),
         "Package 'a,b 1' refused: name 'a,b' holds a comma or a line break"},
        {"paren.zip", manifest("r(1)", "1"), "Package 'r(1) 1' refused: name 'r(1)' holds a parenthesis"},
        {"blank.zip", manifest("two words", "1"),
         "Package 'two words 1' refused: name 'two words' holds a blank"},
    };
    CreateDirectoryW((work / L"odd").c_str(), nullptr);
    for (const Case& c : cases)
        writeFile(work / (L"odd\\" + std::wstring(c.file, c.file + std::strlen(c.file))),
                  makeZip({{"control.ini", c.manifest}}));
    PackageMap_t map;
    // Unlike scanPackage in the test before, the folder scan does not raise for these packages, so
    // the packages after a refused one still get their turn.
    scanner.scanFolder(map, str(work / L"odd"));
    const std::string out = output();
    std::size_t indexed = 0;
    for (const Case& c : cases)
    {
        const std::string file(c.file);
        if (c.refusal == nullptr)
        {
            ++indexed;
            EXPECT_NE(out.find("Package: " + file + " size: "), std::string::npos) << out;
            continue;
        }
        EXPECT_NE(out.find("Package refused: " + file + ": " + c.refusal + "\r\n"), std::string::npos) << out;
        // The trailing blank makes this the start of the line for an indexed package. The refusal
        // line begins with "Package refused:" and so cannot match it.
        EXPECT_EQ(out.find("Package: " + file + " "), std::string::npos) << out;
    }
    EXPECT_EQ(map.getCount(), indexed);
    // The identity keeps the raw version, colon included. Any change made for use as a file name
    // must not leak into the key.
    EXPECT_NE(map.find(PackageID_t(String(L"p"), String(L"1:2.0"))), nullptr);
    EXPECT_NE(map.find(PackageID_t(String(L"aux"), String(L"1"))), nullptr);
}

TEST_F(PkgScannerTest, ArchiveWithoutManifest)
{
    const std::wstring archive = writeZip(L"bare.zip", {{"readme.txt", "x"}});
    PackageMap_t map;
    try
    {
        scanner.scanPackage(map, str(archive), String(L"bare.zip"));
        // Reached when the scan wrongly succeeds. FAIL also returns from the test, and an error of
        // another type passes the handler below and is reported by the test framework.
        FAIL() << "no error";
    }
    catch (const TrmSetup::UnpackerException_t& e)
    {
        // The exception carries the full path given as the second argument, not the short display
        // name.
        EXPECT_EQ(narrow(e.getArchive()), narrow(str(archive)));
    }
    EXPECT_EQ(map.getCount(), 0u);
}
