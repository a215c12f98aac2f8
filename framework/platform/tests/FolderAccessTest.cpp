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
#include "framework/platform/tests/FileTestFolder.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

const wchar_t self[] = L"S-1-5-21-1-2-3-1000";

bool othersMayChangeText(const wchar_t* text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr))
        << GetLastError();
    const bool result = othersMayChange(descriptor, self);
    LocalFree(descriptor);
    return result;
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

} // namespace
