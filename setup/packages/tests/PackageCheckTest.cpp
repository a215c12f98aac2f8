// Names that become file names: what counts as one plain path component; package names that no command
// could name alone.
#include <gtest/gtest.h>

#include <string>

#include "setup/packages/PackageCheck.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

TEST(PackageCheckTest, PlainPathComponentTable)
{
    struct Case
    {
        const wchar_t* text;
        bool plain;
    };
    const Case cases[] = {
        {L"app-2.0.zip", true},  {L"my pkg (v1).zip", true},
        {L"a.b.c", true},        {L"\xC4pfel", true},
        {L"CONSOLE", true}, // only the exact device stems
        {L"COM0", true},         {L"COM10", true},
        {L"LPT", true},          {L"", false},
        {L".", false},           {L"..", false},
        {L"a..b", false},        {L".hidden", false},
        {L"trailing.", false},   {L" lead", false},
        {L"trail ", false},      {L"a\\b", false},
        {L"a/b", false},         {L"c:", false},
        {L"file:stream", false}, {L"wild*", false},
        {L"what?", false},       {L"q\"uote", false},
        {L"a<b", false},         {L"a>b", false},
        {L"a|b", false},         {L"tab\tin", false},
        {L"line\nbreak", false}, {L"del\x7F", false},
        {L"CON", false},         {L"con", false},
        {L"Nul.txt", false},     {L"aux.tar.gz", false},
        {L"PRN", false},         {L"COM1", false},
        {L"lpt9.log", false},    {L"COM\xB9", false}, // superscript one counts as a digit to the system
        {L"NUL .txt", false},                         // blanks before the extension end the stem
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainPathComponent(ConstStringT<wchar_t>(c.text)), c.plain) << utf8(String(c.text));

    EXPECT_TRUE(breaksListLine(ConstStringT<wchar_t>(L"a,b")));
    EXPECT_TRUE(breaksListLine(ConstStringT<wchar_t>(L"a\rb")));
    EXPECT_TRUE(breaksListLine(ConstStringT<wchar_t>(L"a\nb")));
    EXPECT_FALSE(breaksListLine(ConstStringT<wchar_t>(L"a;b \"c\"")));
}

TEST(PackageCheckTest, RecordCheckNamesPackageAndField)
{
    PackageID_t id(String(L"app"), String(L"1.0"));
    PackageRecord_t r;
    r.location = String(L"app.zip");
    r.script(ScriptKind::preUninstall) = String(L"pre.cmd");
    EXPECT_NO_THROW(checkPackage(id, r));

    r.script(ScriptKind::preUninstall) = String(L"..\\..\\Windows\\x.cmd");
    try
    {
        checkPackage(id, r);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(
            message(e),
            "Package 'app 1.0' refused: preUninstall '..\\..\\Windows\\x.cmd' is not a plain file name");
    }
    r.script(ScriptKind::preUninstall) = String();
    r.implements.add(PackageReference_t(String(L"v"), PackageReference_t::relEqual, String(L"1,0")));
    try
    {
        checkPackage(id, r);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(message(e),
                  "Package 'app 1.0' refused: implemented version '1,0' holds a comma or a line break");
    }
}

// Names and versions become files only in their file-name form: what is no plain component passes, what
// would forge lines or references does not.
TEST(PackageCheckTest, IdentityTable)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* version;
        const char* refusal; // null: accepted
    };
    const Case cases[] = {
        {L"p", L"1:2.0", nullptr},
        {L"p", L"1.0.", nullptr},
        {L"aux", L"1", nullptr},
        {L"CON.txt", L".9", nullptr},
        {L"..\\up", L"1/2 *?", nullptr},
        {L"p", L"", nullptr},
        {L"", L"1", "Package ' 1' refused: name '' is empty"},
        {L"a,b", L"1", "Package 'a,b 1' refused: name 'a,b' holds a comma or a line break"},
        {L"p", L"1\n2", "Package 'p 1\n2' refused: version '1\n2' holds a comma or a line break"},
        {L"p\t", L"1", "Package 'p\t 1' refused: name 'p\t' holds a control character"},
        {L"p", L"1\x1B", "Package 'p 1\x1B' refused: version '1\x1B' holds a control character"},
        {L"p (x)", L"1", "Package 'p (x) 1' refused: name 'p (x)' holds a parenthesis"},
        {L"p", L"(1)", nullptr},
    };
    for (const Case& c : cases)
    {
        const PackageID_t id{String(c.name), String(c.version)};
        std::string refusal;
        try
        {
            checkPackage(id, PackageRecord_t());
        }
        catch (const Exception& e)
        {
            refusal = message(e);
        }
        EXPECT_EQ(refusal, c.refusal ? c.refusal : "") << utf8(id.toString());
    }
}

// The index command offers a name only when a command can name it alone: of the names checkPackage lets pass,
// exactly those that read back as themselves when parsed as a reference.
TEST(PackageCheckTest, ANameStandsAloneExactlyWhenItReadsBackAsItsOwnReference)
{
    // A no-break space is no blank to the reference (written apart: "\xA0b" would be one unit).
    const wchar_t noBreak[] = {L'a', 0xA0, L'b', 0};
    for (const wchar_t* name : {L"tool", L"my-tool", L"a:b", L"x>=1", L"\xC4pfel", noBreak, L"two words",
                                L" lead", L"trail ", L"a  b"})
    {
        bool readsBack = false;
        try
        {
            readsBack = PackageReference_t::parse(String(name)).name == String(name);
        }
        catch (const Exception&)
        {
        }
        std::string refusal;
        try
        {
            checkNameStandsAlone(PackageID_t(String(name), String(L"1")));
        }
        catch (const Exception& e)
        {
            refusal = message(e);
        }
        EXPECT_EQ(refusal.empty(), readsBack) << utf8(String(name));
        if (!readsBack)
        {
            EXPECT_EQ(refusal, "Package '" + utf8(String(name)) + " 1' refused: name '" + utf8(String(name)) +
                                   "' holds a blank");
        }
    }
}
