/*
 * Reads a package reference from text, writes it back and tests package identities against it.
 * Both parse overloads first try parseCommonShape, a plain scan, and hand what it declines to the
 * TextParser patterns; an operator it cannot place raises at once instead of falling through. The
 * relation code ties the parts together: parseRelation produces it, relationText turns it back
 * into an operator, and matchVersion applies it to the result of compareVersions.
 */
#include "setup/packages/PackageReference_t.h"

#include "framework/core/InvalidParamException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextParser.h"
#include "setup/packages/Versions.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// One accepted operator text and its code. Several spellings may share a code, and the empty one
// makes "foo (1.2)" mean "foo (>= 1.2)".
struct RelationSpelling
{
    const wchar_t* text;
    std::int32_t relation;
};

// In the order they are tried.
const RelationSpelling spellings[] = {
    {L"", PackageReference_t::relGreaterEq},  {L"=", PackageReference_t::relEqual},
    {L"==", PackageReference_t::relEqual},    {L">", PackageReference_t::relGreater},
    {L"<", PackageReference_t::relLess},      {L">=", PackageReference_t::relGreaterEq},
    {L"<=", PackageReference_t::relLessEq},   {L"<>", PackageReference_t::relNotEqual},
    {L"!=", PackageReference_t::relNotEqual},
};

// Indexed by relation code, so the order must follow the enum from relLess = 0 to relNotEqual = 5.
// "==" and "!=" are therefore written back as "=" and "<>".
const wchar_t* const relationTexts[] = {L"<", L"<=", L"=", L">", L">=", L"<>"};

// Compares a counted text with a zero-terminated one. The test for b's terminator inside the loop
// keeps a longer a from reading past b; the final one rejects a proper prefix, such as "<" against
// "<=".
bool sameText(ConstStringT<wchar_t> a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.getLength(); ++i)
        if (b[i] == 0 || a.getData()[i] != b[i])
            return false;
    return b[i] == 0;
}

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

std::int32_t PackageReference_t::parseRelation(ConstStringT<wchar_t> op)
{
    for (const RelationSpelling& s : spellings)
        if (sameText(op, s.text))
            return s.relation;
    // Reached by operator characters in a combination the table lacks, such as "=>" or a lone "!".
    throw InvalidParamException(CORVANE_LOC("TrmSetup::PackageReference_t::parseRelation"), 1,
                                String(L"Parser error"));
}

ConstStringT<wchar_t> PackageReference_t::relationText(std::int32_t relation)
{
    if (relation < 0 || relation > relNotEqual)
        return ConstStringT<wchar_t>(L"", 0);
    return ConstStringT<wchar_t>(relationTexts[relation]);
}

namespace
{

// The common shapes read without the pattern matcher: "name" and "name (op version)" with one "(", the
// final ")" and no tab. Gives the same result as the patterns; false leaves every other text to them.
bool parseCommonShape(ConstStringT<wchar_t> text, const String* whole, PackageReference_t& ref)
{
    const wchar_t* p = text.getData();
    const std::size_t n = text.getLength();
    std::size_t open = n;
    std::size_t opens = 0;
    std::size_t closes = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t c = p[i];
        if (c == L'\t')
            return false;
        if (c == L'(')
        {
            open = i;
            ++opens;
        }
        else if (c == L')')
        {
            ++closes;
        }
    }
    std::size_t i = 0;
    while (i < n && p[i] == L' ')
        ++i;
    if (opens == 0 && closes == 0)
    {
        // A bare name: no blank inside.
        const std::size_t start = i;
        while (i < n && p[i] != L' ')
            ++i;
        const std::size_t end = i;
        while (i < n && p[i] == L' ')
            ++i;
        // Empty or all-blank text and a name with a blank inside, such as "foo bar", are declined
        // here.
        if (i != n || end == start)
            return false;
        // A text that is the name alone is shared rather than copied.
        ref.name = whole && start == 0 && end == n ? *whole : String(p + start, end - start);
        ref.version = String();
        ref.relation = PackageReference_t::relGreaterEq;
        return true;
    }
    // At least one parenthesis was seen, so n is not 0 and p[n - 1] exists. With ")" last, the
    // single "(" lies before it, so open + 1 is at most n - 1.
    if (opens != 1 || closes != 1 || p[n - 1] != L')')
        return false;
    // Only the blanks before "(" are trimmed; blanks inside the name stay, so "foo bar (>= 1)"
    // names "foo bar".
    std::size_t nameEnd = open;
    while (nameEnd > i && p[nameEnd - 1] == L' ')
        --nameEnd;
    if (nameEnd == i)
        return false;
    // For "foo (>= 1.2 )", n is 13 and open is 4: the operator spans 5 to 7, k moves on to 8, and
    // versionEnd drops from 12 to 11, which leaves "1.2".
    std::size_t k = open + 1;
    while (k < n - 1 && p[k] == L' ')
        ++k;
    const std::size_t opStart = k;
    while (k < n - 1 && k - opStart < 2 && (p[k] == L'!' || p[k] == L'<' || p[k] == L'=' || p[k] == L'>'))
        ++k;
    const std::size_t opEnd = k;
    while (k < n - 1 && p[k] == L' ')
        ++k;
    std::size_t versionEnd = n - 1;
    while (versionEnd > k && p[versionEnd - 1] == L' ')
        --versionEnd;
    // Without a version the patterns must decide, since they tell "foo (< )" from "foo (>=)".
    if (versionEnd == k)
        return false;
    ref.relation = PackageReference_t::parseRelation(ConstStringT<wchar_t>(p + opStart, opEnd - opStart));
    ref.name = String(p + i, nameEnd - i);
    ref.version = String(p + k, versionEnd - k);
    return true;
}

} // namespace

PackageReference_t PackageReference_t::parse(const String& text)
{
    PackageReference_t ref;
    if (parseCommonShape(text.getConstStr(), &text, ref))
        return ref;
    // Scans the common shapes a second time, which declines again, and then goes on to the
    // patterns.
    return parse(text.getConstStr());
}

PackageReference_t PackageReference_t::parse(ConstStringT<wchar_t> text)
{
    PackageReference_t ref;
    if (parseCommonShape(text, nullptr, ref))
        return ref;
    TextParser<wchar_t, SmallAlloc<256>> parser;
    if (parser(ConstStringT<wchar_t>(L" %1 ( %(0,2)[!<=>]2 %3)"), text))
    {
        // The version ends before blanks in front of ")": "foo (>= 1.2 )" asks for 1.2.
        ConstStringT<wchar_t> v = parser[3].text();
        std::size_t n = v.getLength();
        while (n > 0 && isBlank(v.getData()[n - 1]))
            --n;
        ref.name = String(parser[1].text());
        // A version made only of blanks has been trimmed to n = 0 and becomes the empty version.
        ref.version = n ? String(v.getData(), n) : String();
        ref.relation = parseRelation(parser[2].text());
        return ref;
    }
    // A relation without a version, as toString writes it: "foo (< )" (at least one blank before ")",
    // so "foo (>=)" stays an error).
    if (parser(ConstStringT<wchar_t>(L" %1 ( %(1,2)[!<=>]2\b)"), text))
    {
        ref.name = String(parser[1].text());
        ref.version = String();
        ref.relation = parseRelation(parser[2].text());
        return ref;
    }
    if (parser(ConstStringT<wchar_t>(L" %[^ ]1 "), text))
    {
        ref.name = String(parser[1].text());
        ref.version = String();
        ref.relation = relGreaterEq;
        return ref;
    }
    throw InvalidParamException(CORVANE_LOC("TrmSetup::PackageReference_t::parse"), 1,
                                String(L"Unable parse reference"));
}

String PackageReference_t::toString() const
{
    // Only this pair may shrink to the bare name, because a bare name reads back as ">=" without a
    // version; "foo (< )" written as "foo" would change its meaning.
    if (version.isEmpty() && relation == relGreaterEq)
        return name;
    return String(name + L" (" + relationText(relation) + L" " + version + L")");
}

bool PackageReference_t::match(const PackageID_t& id) const
{
    return id.name == name && matchVersion(id);
}

bool PackageReference_t::matchVersion(const PackageID_t& id) const
{
    // The candidate's version comes first, so 1 means it is newer than the reference's. The cases
    // test for exactly -1 and 1: a comparison returning other magnitudes, say -2, would fail
    // relLess yet pass relGreaterEq.
    const int c = compareVersions(id.version.getConstStr(), version.getConstStr());
    switch (relation)
    {
    case relLess:
        return c == -1;
    case relLessEq:
        return c != 1;
    case relEqual:
        return c == 0;
    case relGreater:
        return c == 1;
    case relGreaterEq:
        return c != -1;
    case relNotEqual:
        return c != 0;
    // A code outside the enum matches no version.
    default:
        return false;
    }
}

} // namespace TrmSetup
