#include "setup/packages/PackageCheck.h"

#include <cstddef>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrorMessageException.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 before the first '.' (and before blanks that end the stem).
bool isDeviceName(const wchar_t* p, std::size_t n)
{
    std::size_t stem = 0;
    while (stem < n && p[stem] != L'.')
        ++stem;
    while (stem > 0 && p[stem - 1] == L' ')
        --stem;
    wchar_t u[4];
    if (stem != 3 && stem != 4)
        return false;
    for (std::size_t i = 0; i < stem; ++i)
        u[i] = asciiUpper(p[i]);
    static const wchar_t* const three[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (stem == 3)
    {
        for (const wchar_t* d : three)
            if (u[0] == d[0] && u[1] == d[1] && u[2] == d[2])
                return true;
        return false;
    }
    const bool com = u[0] == L'C' && u[1] == L'O' && u[2] == L'M';
    const bool lpt = u[0] == L'L' && u[1] == L'P' && u[2] == L'T';
    // Digits 1-9 and the superscripts one, two and three, which the system treats alike.
    const bool digit = (u[3] >= L'1' && u[3] <= L'9') || u[3] == 0xB9 || u[3] == 0xB2 || u[3] == 0xB3;
    return (com || lpt) && digit;
}

void refuse(const PackageID_t& id, const wchar_t* field, const String& value, const wchar_t* why)
{
    throw ErrorMessageException(
        CORVANE_LOC("TrmSetup::checkPackage"),
        String(String(L"Package '") + id.toString() + L"' refused: " + field + L" '" + value + L"' " + why));
}

const wchar_t* const notPlain = L"is not a plain file name";
const wchar_t* const breaksList = L"holds a comma or a line break";
const wchar_t* const holdsParenthesis = L"holds a parenthesis";

bool hasParenthesis(ConstStringT<wchar_t> t)
{
    for (std::size_t i = 0; i < t.getLength(); ++i)
        if (t.getData()[i] == L'(' || t.getData()[i] == L')')
            return true;
    return false;
}

bool hasControlCharacter(ConstStringT<wchar_t> t)
{
    for (std::size_t i = 0; i < t.getLength(); ++i)
        if (t.getData()[i] < 0x20 || t.getData()[i] == 0x7F)
            return true;
    return false;
}

// A package name or version. Neither becomes a path as it is (files take the identity's file-name form,
// PackageID_t::toFileName, made of letters, digits and '_'), so colons, dots, device names and separators
// are safe; refused is what would forge lines of the package list, of the progress lines or of the log
// (',', control characters), in names also parentheses, which would make the reference text of the package
// ambiguous, and an empty name.
void checkIdentityText(const PackageID_t& id, const wchar_t* field, const String& value, bool isName)
{
    if (isName && value.isEmpty())
        refuse(id, field, value, L"is empty");
    if (breaksListLine(value.getConstStr()))
        refuse(id, field, value, breaksList);
    if (hasControlCharacter(value.getConstStr()))
        refuse(id, field, value, L"holds a control character");
    if (isName && hasParenthesis(value.getConstStr()))
        refuse(id, field, value, holdsParenthesis);
}

void checkOptionalFile(const PackageID_t& id, const wchar_t* field, const String& value)
{
    if (!value.isEmpty() && !isPlainPathComponent(value.getConstStr()))
        refuse(id, field, value, notPlain);
}

} // namespace

bool isPlainPathComponent(ConstStringT<wchar_t> text)
{
    const wchar_t* p = text.getData();
    const std::size_t n = text.getLength();
    if (n == 0)
        return false;
    if (p[0] == L' ' || p[0] == L'.' || p[n - 1] == L' ' || p[n - 1] == L'.')
        return false;
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t c = p[i];
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c)
        {
        case L'\\':
        case L'/':
        case L':':
        case L'*':
        case L'?':
        case L'"':
        case L'<':
        case L'>':
        case L'|':
            return false;
        case L'.':
            if (i + 1 < n && p[i + 1] == L'.')
                return false;
            break;
        default:
            break;
        }
    }
    return !isDeviceName(p, n);
}

bool breaksListLine(ConstStringT<wchar_t> text)
{
    for (std::size_t i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text.getData()[i];
        if (c == L',' || c == L'\r' || c == L'\n')
            return true;
    }
    return false;
}

void checkPackage(const PackageID_t& id, const PackageRecord_t& record)
{
    checkIdentityText(id, L"name", id.name, true);
    // An empty version names no file (a metapackage of a bare implemented name has one).
    if (!id.version.isEmpty())
        checkIdentityText(id, L"version", id.version, false);
    for (std::size_t i = 0; i < record.implements.getCount(); ++i)
    {
        const PackageReference_t& r = record.implements[i];
        checkIdentityText(id, L"implemented name", r.name, true);
        if (!r.version.isEmpty())
            checkIdentityText(id, L"implemented version", r.version, false);
    }
    checkOptionalFile(id, L"location", record.location);
    static const wchar_t* const scriptFields[PackageRecord_t::scriptCount] = {
        L"install", L"uninstall", L"postInstall", L"preUninstall", L"reconfigure"};
    for (int k = 0; k < PackageRecord_t::scriptCount; ++k)
        checkOptionalFile(id, scriptFields[k], record.scripts[k]);
    for (std::size_t i = 0; i < record.downloads.getCount(); ++i)
        if (!isPlainPathComponent(record.downloads[i].target.getConstStr()))
            refuse(id, L"download target", record.downloads[i].target, notPlain);
    if (breaksListLine(record.appName.getConstStr()))
        refuse(id, L"appname", record.appName, breaksList);
}

void checkNameStandsAlone(const PackageID_t& id)
{
    for (std::size_t i = 0; i < id.name.getLength(); ++i)
        if (id.name.getData()[i] == L' ')
            refuse(id, L"name", id.name, L"holds a blank");
}

} // namespace TrmSetup
