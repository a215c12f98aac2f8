// Package references: the text forms parse reads and toString writes, the two errors, and matching.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/core/InvalidParamException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextParser.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/Versions.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// "name|relation|version" or the error message.
std::string parsed(const wchar_t* text)
{
    // Success and refusal both become one string, so the table and the random test can compare
    // them alike. Any other exception type escapes and fails the test.
    try
    {
        PackageReference_t r = PackageReference_t::parse(String(text));
        return utf8(r.name) + "|" + std::to_string(r.relation) + "|" + utf8(r.version);
    }
    catch (const InvalidParamException& e)
    {
        return message(e);
    }
}

const std::string unableParse = "Invalid parameter 1: 'Unable parse reference'";
const std::string parserError = "Invalid parameter 1: 'Parser error'";

} // namespace

// The middle number is the relation: 0 is <, 1 is <=, 2 is =, 3 is >, 4 is >= and 5 is != or <>. A
// missing operator reads as 4. "Unable parse" stands for a text whose shape fits no form, "Parser
// error" for a fitting shape with an unknown operator, such as =>.
TEST(PackageReferenceTest, ParseTable)
{
    struct Case
    {
        const wchar_t* text;
        std::string expected;
    };
    const Case cases[] = {
        {L"foo", "foo|4|"},
        {L"  foo  ", "foo|4|"},
        {L"foo (>= 1.2)", "foo|4|1.2"},
        {L"foo(>=1.2)", "foo|4|1.2"},
        {L"foo (  >=  1.2)", "foo|4|1.2"},
        {L"foo (1.2)", "foo|4|1.2"},
        {L"foo (== 1.2)", "foo|2|1.2"},
        {L"foo (= 1.2)", "foo|2|1.2"},
        {L"foo (!= 1.2)", "foo|5|1.2"},
        {L"foo (<> 1.2)", "foo|5|1.2"},
        {L"foo (< 1.2)", "foo|0|1.2"},
        {L"foo (<= 1.2)", "foo|1|1.2"},
        {L"foo (> 1.2)", "foo|3|1.2"},
        {L"foo (>= 1.2 )", "foo|4|1.2"}, // trailing blanks are no part of the version
        {L"foo (>= 1.2\t)", "foo|4|1.2"},
        {L"foo (< latest)", "foo|0|latest"},
        {L"foo bar (< 2)", "foo bar|0|2"},
        {L"foo (< )", "foo|0|"},            // the form toString writes for a relation without version
        {L"foo (>= 1 (x))", "foo|4|1 (x)"}, // the version runs to the final ")"
        {L"foo bar", unableParse},
        {L"", unableParse},
        {L"   ", unableParse},
        {L"foo (>=)", unableParse},
        {L"foo ()", unableParse},
        {L"foo (>= 1.2", unableParse},
        {L"(>= 1.2)", unableParse},
        {L"foo (=> 1.2)", parserError},
        {L"foo (! 1.2)", parserError},
        {L"foo (<< 1.2)", parserError},
        {L"foo (!< 1.2)", parserError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text), c.expected) << utf8(String(c.text));
}

// The two errors come from different functions, and the location in the exception tells which one
// refused: parse for the shape of the text, parseRelation for the operator.
TEST(PackageReferenceTest, ErrorsNameTheirOperation)
{
    try
    {
        PackageReference_t::parse(String(L"a b"));
        FAIL();
    }
    catch (const InvalidParamException& e)
    {
        EXPECT_EQ(e.getParamNr(), 1u);
        EXPECT_STREQ(e.getLocation().function, "TrmSetup::PackageReference_t::parse");
    }
    try
    {
        PackageReference_t::parseRelation(ConstStringT<wchar_t>(L"=>"));
        FAIL();
    }
    catch (const InvalidParamException& e)
    {
        EXPECT_STREQ(e.getLocation().function, "TrmSetup::PackageReference_t::parseRelation");
    }
    // An empty operator is valid and means >=, which is how "foo (1.2)" gets its relation.
    EXPECT_EQ(PackageReference_t::parseRelation(ConstStringT<wchar_t>(L"")),
              PackageReference_t::relGreaterEq);
    // Relations run from 0 to 5; a number beyond either end gives an empty text instead of an
    // error.
    EXPECT_EQ(PackageReference_t::relationText(7).getLength(), 0u);
    EXPECT_EQ(PackageReference_t::relationText(-1).getLength(), 0u);
}

// Six relations with three versions each must survive writing and reading back. The empty version
// is the delicate one, since its written form depends on the relation.
TEST(PackageReferenceTest, ToStringRoundTripsEveryRelation)
{
    for (std::int32_t rel = 0; rel <= 5; ++rel)
    {
        for (const wchar_t* v : {L"2.0", L"latest", L""})
        {
            PackageReference_t r(String(L"foo"), rel, String(v));
            String text = r.toString();
            PackageReference_t back = PackageReference_t::parse(text);
            SCOPED_TRACE(utf8(text));
            EXPECT_EQ(utf8(back.name), "foo");
            EXPECT_EQ(back.relation, rel);
            EXPECT_EQ(utf8(back.version), utf8(String(v)));
        }
    }
    EXPECT_EQ(utf8(PackageReference_t(String(L"foo"), 3, String(L"2.0")).toString()), "foo (> 2.0)");
    // Relation 4 with no version is what a bare name means, so the parentheses are dropped. With
    // relation 0 they must stay, or reading back would turn < into >=.
    EXPECT_EQ(utf8(PackageReference_t(String(L"foo"), 4, String(L"")).toString()), "foo");
    EXPECT_EQ(utf8(PackageReference_t(String(L"foo"), 0, String(L"")).toString()), "foo (< )");
    PackageID_t id(String(L"bar"), String(L"1.0"));
    EXPECT_EQ(utf8(PackageReference_t(id, PackageReference_t::relEqual).toString()), "bar (= 1.0)");
}

// Matching needs the exact name, then applies the relation to the version order. So >= 1.0 refuses
// 1, which has fewer pieces, and <= 1.2 refuses 1.10, because "10" sorts above " 2".
TEST(PackageReferenceTest, MatchTable)
{
    struct Case
    {
        const wchar_t* ref;
        const wchar_t* name;
        const wchar_t* version;
        bool expected;
    };
    const Case cases[] = {
        {L"foo (< latest)", L"foo", L"99", true},
        {L"foo (< latest)", L"foo", L"latest", false},
        {L"foo (>= 1.0)", L"foo", L"1.0", true},
        {L"foo (>= 1.0)", L"foo", L"1.0.1", true},
        {L"foo (>= 1.0)", L"foo", L"latest", true},
        {L"foo (>= 1.0)", L"foo", L"0.9", false},
        {L"foo (>= 1.0)", L"foo", L"1", false},
        {L"Foo", L"foo", L"1", false},
        {L"foo", L"foobar", L"1", false},
        {L"foo", L"foo", L"", true}, // a bare name takes every version
        {L"foo", L"foo", L"latest", true},
        {L"foo (= 1.2)", L"foo", L" 1.2", true},
        {L"foo (<> 1.2)", L"foo", L"1.2", false},
        {L"foo (<> 1.2)", L"foo", L"1.3", true},
        {L"foo (<= 1.2)", L"foo", L"1.2", true},
        {L"foo (<= 1.2)", L"foo", L"1.10", false},
        {L"foo (> 1.2)", L"foo", L"1.2", false},
        {L"foo (< 2)", L"foo", L"10", false},
        {L"foo (< )", L"foo", L"1", false}, // nothing printable is older than the empty version
        {L"foo (<> )", L"foo", L"1", true},
        {L"foo (>= 1.2 )", L"foo", L"1.2", true},
    };
    for (const Case& c : cases)
    {
        PackageReference_t r = PackageReference_t::parse(String(c.ref));
        EXPECT_EQ(r.match(PackageID_t(String(c.name), String(c.version))), c.expected)
            << utf8(String(c.ref)) << " / " << utf8(String(c.name)) << " " << utf8(String(c.version));
    }
    // An unknown relation matches nothing, not even the identical name and version, and does not
    // throw.
    PackageReference_t bad(String(L"foo"), 9, String(L"1"));
    EXPECT_FALSE(bad.match(PackageID_t(String(L"foo"), String(L"1"))));
}

namespace
{

// The reference grammar read with the pattern matcher alone: what parse must give for every text.
std::string byPatterns(const String& text)
{
    // The patterns are tried in order and the first that fits decides. If its operator is unknown,
    // parseRelation throws and no later pattern gets a try.
    try
    {
        TextParser<wchar_t, SmallAlloc<256>> p;
        // Zero to two operator characters are allowed, so "foo (1.2)" fits with an empty operator.
        if (p(ConstStringT<wchar_t>(L" %1 ( %(0,2)[!<=>]2 %3)"), text))
        {
            ConstStringT<wchar_t> v = p[3].text();
            std::size_t n = v.getLength();
            // The captured version reaches up to the closing parenthesis, so blanks and tabs
            // before it are cut here: "1.2 " becomes "1.2".
            while (n > 0 && (v.getData()[n - 1] == L' ' || v.getData()[n - 1] == L'\t'))
                --n;
            std::string name = utf8(String(p[1].text()));
            std::string version = n ? utf8(String(v.getData(), n)) : "";
            return name + "|" + std::to_string(PackageReference_t::parseRelation(p[2].text())) + "|" +
                   version;
        }
        // Covers an operator with no version, as in "foo (< )"; at least one operator character is
        // required.
        if (p(ConstStringT<wchar_t>(L" %1 ( %(1,2)[!<=>]2\b)"), text))
        {
            std::string name = utf8(String(p[1].text()));
            return name + "|" + std::to_string(PackageReference_t::parseRelation(p[2].text())) + "|";
        }
        // A name without parentheses may hold no blank, so "foo bar" falls through to the error
        // although "foo bar (< 2)" is fine.
        if (p(ConstStringT<wchar_t>(L" %[^ ]1 "), text))
            return utf8(String(p[1].text())) + "|4|";
    }
    catch (const InvalidParamException& e)
    {
        return message(e);
    }
    return unableParse;
}

} // namespace

// parse reads the usual shapes without the matcher; on every text it must agree with the patterns.
TEST(PackageReferenceTest, ParseAgreesWithThePatternsOnRandomTexts)
{
    // Parentheses, operator characters and blanks are repeated or numerous so that random draws
    // often land near the edges of the grammar.
    const wchar_t alphabet[] = L"ab (((())))<=>!1.  \t";
    // The fixed seed gives the same texts on each run with the same standard library, so a
    // mismatch can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(0, 14);
    // Both bounds are inclusive and the array also holds the terminator: 21 elements give the
    // indices 0 to 19.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet / sizeof alphabet[0] - 2);
    for (int round = 0; round < 20000; ++round)
    {
        std::wstring t;
        const int n = length(random);
        for (int i = 0; i < n; ++i)
            t += alphabet[pick(random)];
        // Bias towards the usual shape: a name, "(", an operator, a version, ")".
        if (round % 2)
        {
            // Odd rounds get a sure name and closing parenthesis, so a draw of "(<1" becomes
            // "ab(<1)"; purely random texts would seldom get past the shape check.
            t.insert(0, L"ab");
            t += L")";
        }
        String text(t.c_str(), t.size());
        // The alphabet has no zero character, so the terminated text given to parsed equals the
        // counted one given to byPatterns. The first mismatch ends the test and prints its text in
        // brackets, which keeps outer blanks visible.
        ASSERT_EQ(parsed(t.c_str()), byPatterns(text)) << "[" << utf8(text) << "]";
    }
}
