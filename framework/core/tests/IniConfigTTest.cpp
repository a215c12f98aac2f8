// INI store: sorted table, case-insensitive lookups, occurrences, truth values.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/ConfigParser.h"
#include "framework/core/IniConfigT.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/RangeException.h"
#include "framework/core/String.h"
#include "framework/core/tests/MemoryStreamForTests.h"

using namespace Corvane;

namespace
{

IniConfigT::Input input(const std::string& text)
{
    return IniConfigT::Input(SeqFileInput(CorvaneTest::memoryInput(text)));
}

std::string value(const IniConfigT::Section& s, const char* key, unsigned index = 0)
{
    // A missing occurrence comes back as a null pointer. Mapping it to "<missing>" keeps it apart
    // from an entry whose value is empty, which gives "".
    const StringCore<char>* v = s.get(key, index);
    if (!v)
        return "<missing>";
    return std::string(v->getData() ? v->getData() : "", v->getLength());
}

// A section of n entries: the list key "depends" three times among filler keys.
std::string listSection(int n)
{
    std::string text = "[package]\r\n";
    // The three list entries make up the rest of n. n must be at least 9, because the loop has to
    // reach i == 5 or the second list entry is left out and the count falls short.
    int filler = n - 3;
    for (int i = 0; i < filler; ++i)
    {
        if (i == 1)
            text += "depends=a\r\n";
        if (i == 5)
            text += "Depends=b\r\n";
        // Key numbers fall while values rise, so the input does not arrive in key order. With n =
        // 12, filler is 9 and the keys run from key9=0 down to key1=8, which is the n - 4 expected
        // below.
        text += "key" + std::to_string(filler - i) + "=" + std::to_string(i) + "\r\n";
    }
    text += "DEPENDS=c\r\n";
    return text;
}

} // namespace

TEST(IniConfigTTest, RepeatedKeysByOccurrenceOnBothSortPaths)
{
    for (int n : {12, 29, 31, 80})
    {
        IniConfigT store(input(listSection(n)));
        ASSERT_EQ(store.getRecordCount(), static_cast<std::size_t>(n)) << n;
        IniConfigT::Section s = store.getSection("package");
        EXPECT_EQ(value(s, "depends", 0), "a") << n;
        EXPECT_EQ(value(s, "depends", 1), "b") << n;
        EXPECT_EQ(value(s, "depends", 2), "c") << n;
        EXPECT_EQ(value(s, "depends", 3), "<missing>") << n;
        EXPECT_EQ(value(s, "key1", 0), std::to_string(n - 4)) << n;
        EXPECT_EQ(value(s, "KEY2"), std::to_string(n - 5)) << n;
        // Neighbours must compare strictly below zero, so even the three records that share one
        // key need a fixed order among themselves. A tie would leave the occurrence index without
        // a defined meaning.
        for (std::size_t i = 1; i < store.getRecordCount(); ++i)
            EXPECT_LT(IniConfigT::compareRecords(store.getRecord(i - 1), store.getRecord(i)), 0)
                << n << " " << i;
    }
}

TEST(IniConfigTTest, NamesMatchInAnyCaseAndAreShared)
{
    IniConfigT store(input("[Package]\nNAME=x\nName=y\n[other]\nname=z\n"));
    IniConfigT::Section s = store.getSection("package");
    EXPECT_EQ(value(s, "name", 0), "x");
    EXPECT_EQ(value(s, "nAmE", 1), "y");
    EXPECT_EQ(value(store.getSection("OTHER"), "name"), "z");
    // One letter short and one letter too long: a lookup that compared just the common prefix
    // would wrongly find the section here.
    EXPECT_EQ(value(store.getSection("packag"), "name"), "<missing>");
    EXPECT_EQ(value(store.getSection("packagex"), "name"), "<missing>");
    // One string per name, spelled as met first.
    ASSERT_EQ(store.getRecordCount(), 3u);
    // Compares addresses, not text: both records must point at the same stored key.
    EXPECT_EQ(store.getRecord(0).key.getData(), store.getRecord(1).key.getData());
    EXPECT_EQ(std::string(store.getRecord(0).key.getData(), 4), "NAME");
}

TEST(IniConfigTTest, FoldsOnlyAsciiLetters)
{
    // '[' (0x5B) and '{' (0x7B) differ by the case bit but are no letters.
    IniConfigT store(input("[a]\nk[=1\n\xC3\x89=2\n"));
    IniConfigT::Section s = store.getSection("A");
    EXPECT_EQ(value(s, "k["), "1");
    EXPECT_EQ(value(s, "k{"), "<missing>");
    EXPECT_EQ(value(s, "\xC3\x89"), "2");
    // In UTF-8 these names are an upper and a lower case e with acute. Their second bytes, 0x89
    // and 0xA9, differ by 0x20 just as ASCII cases do, yet they must stay distinct.
    EXPECT_EQ(value(s, "\xC3\xA9"), "<missing>");
}

TEST(IniConfigTTest, GetString)
{
    // The value is nine bytes of UTF-8 and must come out as six wide characters: three ASCII
    // letters, the accented e, a space and the euro sign.
    IniConfigT store(input("[p]\nempty=\nname=Caf\xC3\xA9 \xE2\x82\xAC\n"));
    IniConfigT::Section s = store.getSection("p");
    String out(L"untouched");
    EXPECT_FALSE(s.getString("missing", out));
    EXPECT_TRUE(out == ConstStringT<wchar_t>(L"untouched"));
    EXPECT_FALSE(s.getString("name", out, 1));
    EXPECT_TRUE(out == ConstStringT<wchar_t>(L"untouched"));
    // A key with an empty value counts as found and overwrites out, unlike the two failed lookups
    // above, which must leave it alone.
    EXPECT_TRUE(s.getString("empty", out));
    EXPECT_EQ(out.getLength(), 0u);
    EXPECT_TRUE(s.getString("name", out));
    EXPECT_TRUE(out == ConstStringT<wchar_t>(L"Caf\u00E9 \u20AC"));
}

TEST(IniConfigTTest, GetBool)
{
    struct Case
    {
        const char* value;
        bool expected;
    };
    // Words match in any case. Numbers count as true when they are not zero, so "+7" is true and
    // "000" is false.
    const Case cases[] = {{"yes", true},  {"ON", true},  {"True", true},   {"1", true},  {"+7", true},
                          {"off", false}, {"No", false}, {"FALSE", false}, {"0", false}, {"000", false}};
    for (const Case& c : cases)
    {
        IniConfigT store(input(std::string("[p]\nflag=") + c.value + "\n"));
        IniConfigT::Section s = store.getSection("p");
        // Starts as the opposite of the expected answer, so a getBool that returned true without
        // writing out would fail.
        bool out = !c.expected;
        EXPECT_TRUE(s.getBool("flag", out)) << c.value;
        EXPECT_EQ(out, c.expected) << c.value;
    }
    IniConfigT store(input("[p]\nbad=2x\nempty=\nsigned=-1\nlong=yess\n"));
    IniConfigT::Section s = store.getSection("p");
    bool out = true;
    EXPECT_FALSE(s.getBool("missing", out));
    EXPECT_TRUE(out);
    EXPECT_THROW(s.getBool("bad", out), InvalidNumberFormatException);
    // An empty value raises a different exception type from malformed text such as "2x", "-1" or
    // "yess", so callers that catch one do not catch both by accident.
    EXPECT_THROW(s.getBool("empty", out), RangeException<unsigned int>);
    EXPECT_THROW(s.getBool("signed", out), InvalidNumberFormatException);
    EXPECT_THROW(s.getBool("long", out), InvalidNumberFormatException);
}

TEST(IniConfigTTest, EmptyStores)
{
    // Entries with no section name in force are not stored. In the fourth text the blank header
    // even keeps the well-formed [p] after it out of the table.
    for (const char* text : {"", "k=v\n", "# only a comment", "[ ]\n[p]\nk=v\n", "[]\nk=v"})
    {
        IniConfigT store(input(text));
        EXPECT_EQ(store.getRecordCount(), 0u) << text;
        EXPECT_EQ(value(store.getSection("p"), "k"), "<missing>") << text;
    }
}

TEST(IniConfigTTest, SyntaxErrorLeavesConstructorUnlessSkipped)
{
    const std::string text = "[p]\na=1\nbroken\nb=2\n";
    EXPECT_THROW(IniConfigT store(input(text)), ConfigParserError);
    // The second argument makes the constructor pass over the bad line. Entries on both sides of
    // it must survive, so reading resumes with the next line.
    IniConfigT store(input(text), true);
    IniConfigT::Section s = store.getSection("p");
    EXPECT_EQ(value(s, "a"), "1");
    EXPECT_EQ(value(s, "b"), "2");
}

TEST(IniConfigTTest, AccessorCopiesAnswerAlike)
{
    IniConfigT store(input("[p]\nflag=on\nname=x\n"));
    IniConfigT::Section a = store.getSection("p");
    // Copied before the first lookup, so neither accessor can lean on a result the other has
    // already fetched.
    IniConfigT::Section b(a);
    bool fa = false;
    bool fb = false;
    EXPECT_TRUE(a.getBool("flag", fa));
    EXPECT_TRUE(b.getBool("flag", fb));
    EXPECT_TRUE(fa && fb);
    EXPECT_EQ(value(b, "name"), "x");
}
