// Who besides the administrators may change a folder, read from its security descriptor, and private folders
// made with their missing parents.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "framework/core/String.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/tests/AccessList.h"
#include "framework/platform/tests/FileTestFolder.h"
#include "framework/platform/tests/UnelevatedThread.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

const wchar_t self[] = L"S-1-5-21-1-2-3-1000";

bool othersMayChangeText(const wchar_t* text, const wchar_t* trusted = self,
                         FolderRole role = FolderRole::holder, bool reparsePoint = false)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr))
        << GetLastError();
    const bool result = othersMayChange(descriptor, trusted, role, reparsePoint);
    LocalFree(descriptor);
    return result;
}

std::string narrowText(const String& text)
{
    return std::string(text.cStr(), text.cStr() + text.getLength());
}

// The access list as the system reads it back (SDDL), empty when it cannot be read.
std::wstring accessList(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::wstring();
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring result = text != nullptr ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

TEST(FolderAccessTest, OnlySystemAdministratorsTheInstallerServiceAndTheTrustedAccountMayChange)
{
    const struct
    {
        const char* name;
        const wchar_t* descriptor;
        bool othersMayChange;
    } cases[] = {
        {"the installation folder's list, owned by the administrators",
         L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;FRFX;;;BU)", false},
        {"the same owned by the trusted account",
         L"O:S-1-5-21-1-2-3-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;FRFX;;;BU)",
         false},
        {"the same owned by another account (owner rights go to it)",
         L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;FRFX;;;BU)", true},
        {"another account owns it (it may change the rights)", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", true},
        {"a drive root's inherited rights: authenticated users modify",
         L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)(A;OICI;0x1200a9;;;BU)", true},
        {"users may add files only", L"O:BAD:(A;;FA;;;BA)(A;;0x100002;;;BU)", true},
        {"users may delete what is in it", L"O:BAD:(A;;FA;;;BA)(A;;0x100040;;;BU)", true},
        {"users may change the rights", L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", true},
        {"users get generic write for the folders below", L"O:BAD:(A;;FA;;;BA)(A;CIIO;GW;;;BU)", true},
        {"a program folder: the creator owner of what is made below",
         L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
         L"D:(A;OICIIO;GA;;;CO)(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
         L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
         false},
        {"everybody may read and run", L"O:SYD:(A;;FA;;;SY)(A;;0x1200a9;;;WD)", false},
        {"a denial changes nothing", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(othersMayChangeText(c.descriptor), c.othersMayChange) << c.name;

    // What an elevated run executes: the folder that holds it, where any change counts, and each parent,
    // where only what takes the entry below away counts. An account whose unelevated programs act as it too
    // is not trusted (no trusted account given); one without such programs is.
    const struct
    {
        const char* name;
        const wchar_t* descriptor;
        const wchar_t* trusted;
        bool holderMayChange;
        bool parentMayChange;
    } roles[] = {
        {"a drive root: authenticated users may add folders, and change what they make below",
         L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
         L"", true, false},
        {"the Windows folder's Temp: users may add files and folders, the creator owns them",
         L"O:SYD:(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100026;;;BU)", L"", true, false},
        {"users may delete entries", L"O:BAD:(A;;FA;;;BA)(A;;0x100040;;;BU)", L"", true, true},
        {"users may delete the folder itself", L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", L"", true, true},
        {"users may change the rights", L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", L"", true, true},
        {"users may take ownership", L"O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", L"", true, true},
        {"users get generic all for what is made below only", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;BU)", L"",
         true, false},
        {"another account owns it", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", L"", true, true},
        {"a user's temporary folder, the user's unelevated programs sharing the account",
         L"O:S-1-5-21-1-2-3-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)", L"",
         true, true},
        {"the same where the account has no unelevated programs",
         L"O:S-1-5-21-1-2-3-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)", self,
         false, false},
        {"a folder the elevated run made: owned by the administrators, owner rights",
         L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)", L"", false, false},
        {"the same list owned by the account: owner rights give it everything",
         L"O:S-1-5-21-1-2-3-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)", L"", true, true},
        {"inherit-only owner rights on a folder owned by the administrators",
         L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;OW)", L"", false, false},
    };
    for (const auto& c : roles)
    {
        EXPECT_EQ(othersMayChangeText(c.descriptor, c.trusted, FolderRole::holder), c.holderMayChange)
            << c.name;
        EXPECT_EQ(othersMayChangeText(c.descriptor, c.trusted, FolderRole::parent), c.parentMayChange)
            << c.name;
    }

    // A junction or link on the way is led elsewhere by whoever may write its data or its attributes: on such
    // an entry those rights count too, as the folder that holds what runs and as a parent.
    const struct
    {
        const char* name;
        const wchar_t* descriptor;
        bool parentMayChange;
        bool linkMayChange;
        bool holderMayChange;
        bool linkHolderMayChange;
    } links[] = {
        {"users may write attributes", L"O:BAD:(A;;FA;;;BA)(A;;0x100100;;;BU)", false, true, false, true},
        {"users may add files (write data)", L"O:BAD:(A;;FA;;;BA)(A;;0x100002;;;BU)", false, true, true,
         true},
        {"the Windows folder's Temp",
         L"O:SYD:(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100026;;;BU)", false, true, true,
         true},
        {"users may write extended attributes", L"O:BAD:(A;;FA;;;BA)(A;;0x100010;;;BU)", false, false, false,
         false},
        {"users may read and run", L"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;BU)", false, false, false, false},
        {"writing attributes for what is made below only", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;0x100100;;;BU)",
         false, false, false, true},
    };
    for (const auto& c : links)
    {
        EXPECT_EQ(othersMayChangeText(c.descriptor, L"", FolderRole::parent), c.parentMayChange) << c.name;
        EXPECT_EQ(othersMayChangeText(c.descriptor, L"", FolderRole::parent, true), c.linkMayChange)
            << c.name;
        EXPECT_EQ(othersMayChangeText(c.descriptor, L"", FolderRole::holder), c.holderMayChange) << c.name;
        EXPECT_EQ(othersMayChangeText(c.descriptor, L"", FolderRole::holder, true), c.linkHolderMayChange)
            << c.name;
    }

    // No access list at all: everybody may do anything.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    PSID administrators = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &administrators));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
    EXPECT_TRUE(othersMayChange(&open, self));
    LocalFree(administrators);
}

// Read back under Wine, whose access lists follow the file modes: a folder made with the default rights lets
// everybody read it, a private one nobody but its owner and SYSTEM.
TEST(FolderAccessTest, PrivateFoldersAreMadeWithTheirMissingParents)
{
    TestFolder folder;
    const std::wstring parent = folder / L"a";
    const std::wstring made = parent + L"\\b";
    EXPECT_TRUE(createPrivateFolders(String((made + L"\\").c_str()).getConstStr(), programFolderAccess));
    EXPECT_FALSE(createPrivateFolders(String(made.c_str()).getConstStr(), programFolderAccess));
    const String trusted = tokenUserSid();
    for (const std::wstring& path : {parent, made})
    {
        EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_FALSE(othersMayChangeFolder(String(path.c_str()).getConstStr(), trusted.getConstStr()));
        const std::wstring security = accessList(path);
        ASSERT_FALSE(security.empty());
        EXPECT_EQ(security.find(L"WD)"), std::wstring::npos) << std::string(security.begin(), security.end());
    }
    // A file where a parent should be: the error names the folder asked for.
    writeFile(folder / L"file", "x");
    try
    {
        createPrivateFolders(String((folder / L"file\\c\\d").c_str()).getConstStr(), programFolderAccess);
        FAIL() << "no error";
    }
    catch (const FolderCreationException& e)
    {
        const std::wstring asked = folder / L"file\\c\\d";
        EXPECT_NE(std::string(e.what()).find(std::string(asked.begin(), asked.end())), std::string::npos)
            << e.what();
    }
}

// A folder whose descriptor cannot be read counts as one others may change (only Windows can deny reading
// it to the administrators; a folder that cannot be opened shows the same answer here).
TEST(FolderAccessTest, AFolderThatCannotBeReadCountsAsOneOthersMayChange)
{
    TestFolder folder;
    const String missing((folder / L"missing").c_str());
    for (const FolderRole role : {FolderRole::holder, FolderRole::parent})
        EXPECT_TRUE(othersMayChangeFolder(missing.getConstStr(), self, role));
    EXPECT_EQ(narrowText(firstFolderOthersMayChange(missing.getConstStr(), self)), narrowText(missing));
}

// The folder and every parent, as an elevated run checks where it executes from: under Wine, whose lists
// follow the file modes, "everybody may do anything" is what another account's rights look like.
TEST(FolderAccessTest, TheFirstOfAFolderAndItsParentsThatOthersMayChangeIsNamed)
{
    TestFolder folder;
    const std::wstring top = folder / L"top";
    const std::wstring middle = top + L"\\middle";
    const std::wstring made = middle + L"\\made";
    ASSERT_TRUE(createPrivateFolders(String(made.c_str()).getConstStr(), privateFolderAccess));
    // This run's account: where its unelevated twin keeps the Administrators (Wine) it counts as trusted.
    const String trusted = elevatedOnlyAccountSid();
    ASSERT_FALSE(trusted.isEmpty()) << "the tests run unelevated";
    EXPECT_EQ(
        narrowText(firstFolderOthersMayChange(String(made.c_str()).getConstStr(), trusted.getConstStr())),
        "");
    // A trailing separator names the same folder.
    EXPECT_EQ(narrowText(firstFolderOthersMayChange(String((made + L"\\").c_str()).getConstStr(),
                                                    trusted.getConstStr())),
              "");

    ASSERT_EQ(setAccessList(top, L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(
        narrowText(firstFolderOthersMayChange(String(made.c_str()).getConstStr(), trusted.getConstStr())),
        narrowText(String(top.c_str())));
    EXPECT_TRUE(
        othersMayChangeFolder(String(top.c_str()).getConstStr(), trusted.getConstStr(), FolderRole::parent));
    ASSERT_EQ(setAccessList(made, L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(
        narrowText(firstFolderOthersMayChange(String(made.c_str()).getConstStr(), trusted.getConstStr())),
        narrowText(String(made.c_str())));

    // A run that is not elevated trusts no account of its own.
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    EXPECT_TRUE(elevatedOnlyAccountSid().isEmpty());
}

} // namespace
