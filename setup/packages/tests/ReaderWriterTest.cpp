// Tokens of packages.inf: strings, sections, booleans, numbers, arrays, skipping, errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "setup/packages/RepositoryException_t.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// Pins down the text format that Writer_t produces and Reader_t accepts, mostly by comparing exact
// bytes, values and error messages. Arrays follow a fixed call order on both sides: openArray,
// nextItem before every element, the element itself, closeArray. Sections start with openSection,
// but their closing brace is left to the caller, who writes it with put or passes it with
// skipValue. The later tests replace the memory stream with ones that deliver few bytes at a time
// or refuse them, to show that tokens survive any split and that failures surface.
std::vector<std::string> readStringArray(Reader_t& r)
{
    std::vector<std::string> items;
    r.openArray();
    while (r.nextItem())
    {
        String s;
        r.exchange(s);
        items.push_back(utf8(s));
    }
    r.closeArray();
    return items;
}

// A stream that hands out its bytes in pieces of the given sizes (cycled), as a pipe or a socket may.
class PiecewiseStream : public CorvaneTest::MemoryStream
{
public:
    // The list of sizes must not be empty, because read divides by its length, and should hold no
    // zero, since a read of zero bytes looks like the end of the data.
    PiecewiseStream(std::string bytes, std::vector<std::size_t> sizes)
        : MemoryStream(std::move(bytes)), pieces(std::move(sizes))
    {
    }
    std::size_t read(void* buffer, std::size_t size) override
    {
        // Each call uses the next size and starts over after the last: with {1, 4096, 2, 7} the
        // fifth call hands out at most 1 byte again. The caller's buffer size still caps the
        // result.
        const std::size_t piece = pieces[next++ % pieces.size()];
        return MemoryStream::read(buffer, size < piece ? size : piece);
    }

private:
    std::vector<std::size_t> pieces;
    // Counts calls, not bytes. It grows without being reset, and the remainder taken in read
    // brings it back into the list.
    std::size_t next = 0;
};

// The counted pointer takes over the new stream, so the reader returned here keeps its source
// alive without help from the caller.
Reader_t readerOn(const std::string& bytes, std::vector<std::size_t> pieces)
{
    return Reader_t(RefCntPtr<ISeqFileHandle>(new PiecewiseStream(bytes, std::move(pieces))));
}

} // namespace

TEST(ReaderWriterTest, StringsWithEscapesRoundTrip)
{
    // Covers the empty string, both characters that need escaping, characters of two, three and
    // four UTF-8 bytes, and a raw line break, which needs no escape.
    const wchar_t* texts[] = {
        L"", L"plain", L"a\"b\\c", L"\\\"\\", L"caf\u00E9 \u20AC \U0001F600", L"two\r\nlines"};
    for (const wchar_t* t : texts)
    {
        std::string bytes = written([&](Writer_t& w) { w.exchange(wide(t)); });
        ReaderOn in(bytes);
        String back;
        in.reader.exchange(back);
        EXPECT_TRUE(back == ConstStringT<wchar_t>(t)) << bytes;
    }
    // A string is written with one blank in front, and a backslash goes before quotes and
    // backslashes. That leading blank explains the spacing in the expected bytes of the other
    // tests.
    EXPECT_EQ(written([](Writer_t& w) { w.exchange(wide(L"a\"b\\c")); }), " \"a\\\"b\\\\c\"");

    // A backslash takes the next character literally: \n is the letter n.
    ReaderOn in("  \"a\\nb\\q\" \"second\"");
    String s;
    // Reading stops right after the closing quote, so the second call finds the blank and then the
    // next string.
    in.reader.exchange(s);
    EXPECT_EQ(utf8(s), "anbq");
    in.reader.exchange(s);
    EXPECT_EQ(utf8(s), "second");
}

TEST(ReaderWriterTest, StringErrors)
{
    struct Case
    {
        const char* text;
        const char* own;
    };
    // Blanks before a string are skipped, so the message for " x" names the x and not the blank.
    const Case cases[] = {{" x", "Expecting quotes instead 'x'"}, {"]", "Expecting quotes instead ']'"}};
    for (const Case& c : cases)
    {
        ReaderOn in(c.text);
        String s;
        try
        {
            in.reader.exchange(s);
            ADD_FAILURE() << c.text;
        }
        catch (const errorExpectingQuotes& e)
        {
            EXPECT_EQ(ownMessage(e), c.own);
        }
    }
    // Data that ends before or inside a string raises the end-of-data error instead of the one
    // about quotes. The last text ends right after a backslash, where the escaped character is
    // still due.
    for (const char* cut : {"", "   ", " \"abc", " \"ab\\"})
    {
        ReaderOn in(cut);
        String s;
        EXPECT_THROW(in.reader.exchange(s), IteratorNoMoreItems) << cut;
    }
    // C3 announces a two-byte character, but "(" cannot be its second byte.
    ReaderOn bad("\"a\xC3(\"");
    String s;
    EXPECT_THROW(bad.reader.exchange(s), InvalidUTF8Character);
}

TEST(ReaderWriterTest, SectionHeaders)
{
    // openSection writes the name, the equals sign and the opening brace. The closing brace is not
    // written by any later call, so the test puts it itself.
    EXPECT_EQ(written(
                  [](Writer_t& w)
                  {
                      w.openSection("name");
                      w.exchange(wide(L"v"));
                      w.put(L'}');
                  }),
              " \"name\"={ \"v\"}");

    // Blanks and tabs may stand between the name and the equals sign. Between the equals sign and
    // the brace they may not, as the first bad case below shows.
    ReaderOn in(" \"a\"  \t={ } \"b\"={}");
    ConstStringT<char> name("b");
    // The caller asks for "b" but "a" comes next. The call returns false, stores the name it found
    // in the argument and holds the header as pending, so that another call can claim it.
    EXPECT_FALSE(in.reader.openSection(name));
    EXPECT_TRUE(in.reader.isPending());
    EXPECT_EQ(std::string(name.getData(), name.getLength()), "a");
    ConstStringT<char> a("a");
    // Claims the pending header without reading a new one from the stream; the reader now stands
    // inside section a.
    EXPECT_TRUE(in.reader.openSection(a));
    EXPECT_FALSE(in.reader.isPending());
    // Moves past the closing brace of section a and returns the terminator it met. Without this
    // step the next openSection would see the brace instead of the header of b.
    EXPECT_EQ(in.reader.skipValue(L"}"), L'}');
    ConstStringT<char> b("b");
    EXPECT_TRUE(in.reader.openSection(b));

    // No header next: false, nothing consumed.
    ReaderOn closing(" }");
    ConstStringT<char> x("x");
    EXPECT_FALSE(closing.reader.openSection(x));
    EXPECT_EQ(std::string(x.getData(), x.getLength()), "x");
    EXPECT_EQ(closing.reader.peekNonSpace(), L'}');
    ReaderOn empty("  ");
    // Running out of data before a header starts is no error: the answer is false, as for a
    // closing brace.
    EXPECT_FALSE(empty.reader.openSection(x));

    struct Bad
    {
        const char* text;
        const char* own;
    };
    const Bad bad[] = {{"\"a\"= {", "Expecting section instead ' '"},
                       {"\"a\"=[", "Expecting section instead '['"},
                       {"\"a\" \"b\"={", "Expecting section instead '\"'"},
                       {"\"a\" 5", "Expecting section instead '5'"}};
    for (const Bad& c : bad)
    {
        ReaderOn r(c.text);
        // Made anew for each case because openSection may overwrite it with the name it finds.
        ConstStringT<char> n("a");
        try
        {
            r.reader.openSection(n);
            ADD_FAILURE() << c.text;
        }
        catch (const errorExpectingSection& e)
        {
            EXPECT_EQ(ownMessage(e), c.own) << c.text;
            EXPECT_STREQ(e.getLocation().function, "TrmSetup::Reader_t::openSection");
        }
    }
    // Once the opening quote has been read the header must be complete. A cut anywhere after that
    // raises, in contrast to the empty input above.
    for (const char* cut : {"\"a", "\"a\"", "\"a\" ", "\"a\"="})
    {
        ReaderOn r(cut);
        ConstStringT<char> n("a");
        EXPECT_THROW(r.reader.openSection(n), IteratorNoMoreItems) << cut;
    }
}

// A name followed by no matching request is not lost. It has already left the stream, so
// readQuoted gives out the held name and clears the pending state.
TEST(ReaderWriterTest, PendingHeaderIsHandedOutAsString)
{
    ReaderOn in("\"other\"={1}");
    ConstStringT<char> n("mine");
    EXPECT_FALSE(in.reader.openSection(n));
    String s;
    EXPECT_TRUE(in.reader.readQuoted(s));
    EXPECT_EQ(utf8(s), "other");
    EXPECT_FALSE(in.reader.isPending());
}

TEST(ReaderWriterTest, Booleans)
{
    // Booleans are written bare, without the blank that strings get. Two in a row run together, so
    // separators are up to the caller.
    EXPECT_EQ(written(
                  [](Writer_t& w)
                  {
                      w.exchange(true);
                      w.exchange(false);
                  }),
              "truefalse");
    struct Good
    {
        const char* text;
        bool value;
        wchar_t next;
    };
    // Five letters are not needed to end the word: "truex" reads as true and leaves the x in the
    // stream for the next token.
    const Good good[] = {{"true}", true, L'}'}, {"false}", false, L'}'}, {"truex}", true, L'x'}};
    for (const Good& c : good)
    {
        ReaderOn in(c.text);
        // Starts with the opposite value, so a call that leaves the variable alone fails the
        // check.
        bool v = !c.value;
        in.reader.exchange(v);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(in.reader.peekNonSpace(), c.next) << c.text;
    }
    struct Bad
    {
        const char* text;
        const char* own;
    };
    // Blanks are not skipped before a boolean, unlike before a string. The message names the first
    // character of the word even when the mismatch comes later, as in "tru}", and a word cut short
    // by the end of the data gives the same error.
    const Bad bad[] = {{" true", "Expecting true or false instead ' '"},
                       {"maybe", "Expecting true or false instead 'm'"},
                       {"tru}", "Expecting true or false instead 't'"},
                       {"fals", "Expecting true or false instead 'f'"},
                       {"TRUE", "Expecting true or false instead 'T'"}};
    for (const Bad& c : bad)
    {
        ReaderOn in(c.text);
        bool v = false;
        try
        {
            in.reader.exchange(v);
            ADD_FAILURE() << c.text;
        }
        catch (const errorExpectingBoolean& e)
        {
            EXPECT_EQ(ownMessage(e), c.own);
        }
    }
    // With no character at all there is nothing to name in a message, so this is the end-of-data
    // error.
    ReaderOn end("");
    bool v = false;
    EXPECT_THROW(end.reader.exchange(v), IteratorNoMoreItems);
}

TEST(ReaderWriterTest, Numbers)
{
    EXPECT_EQ(written(
                  [](Writer_t& w)
                  {
                      // The lowest value is written as a subtraction because 2147483648 does not
                      // fit a 32-bit int, and the minus sign would be applied to that literal
                      // afterwards.
                      w.exchange(std::int32_t(-2147483647 - 1));
                      w.put(L',');
                      w.exchange(std::uint32_t(3000000000u));
                      w.put(L',');
                      w.exchange(std::int32_t(0));
                  }),
              "-2147483648,3000000000,0");

    struct Signed
    {
        const char* text;
        std::int32_t value;
        // The return value of readSigned: whether at least one digit was read. It tells a real 0
        // from a missing number, which also yields 0.
        bool digits;
    };
    // A blank is not skipped, so " 5}" counts as no number, and a lone sign does not count as one
    // either. Digits end at the first other character, and leading zeros are allowed.
    const Signed s[] = {{"+12}", 12, true},
                        {"-3}", -3, true},
                        {" 5}", 0, false},
                        {"}", 0, false},
                        {"-}", 0, false},
                        {"2147483647", 2147483647, true},
                        {"-2147483648", -2147483647 - 1, true},
                        {"007x", 7, true}};
    for (const Signed& c : s)
    {
        ReaderOn in(c.text);
        // Starts at 99 so that the expected 0 proves the call stored a value.
        std::int32_t v = 99;
        EXPECT_EQ(in.reader.readSigned(v), c.digits) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct Unsigned
    {
        const char* text;
        std::uint32_t value;
    };
    // An unsigned read takes no sign: "-3" has no digit at its start and gives 0 without an error.
    const Unsigned u[] = {{"-3", 0}, {"4294967295", 4294967295u}, {"3000000000}", 3000000000u}};
    for (const Unsigned& c : u)
    {
        ReaderOn in(c.text);
        std::uint32_t v = 99;
        in.reader.exchange(v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Beyond the type: an error, never a wrapped value.
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999"})
    {
        // The first two texts lie exactly one step outside the signed range on either side, the
        // third is far beyond it.
        ReaderOn in(text);
        std::int32_t v = 0;
        EXPECT_THROW(in.reader.exchange(v), InvalidNumberFormatException) << text;
    }
    // 4294967296 is 2 to the power of 32 and would become 0 if it wrapped in 32 bits.
    for (const char* text : {"4294967296", "99999999999"})
    {
        ReaderOn in(text);
        std::uint32_t v = 0;
        try
        {
            in.reader.exchange(v);
            ADD_FAILURE() << text;
        }
        catch (const InvalidNumberFormatException& e)
        {
            // The message holds the complete run of digits, including those after the point where
            // the value stopped fitting.
            EXPECT_EQ(ownMessage(e), text);
        }
    }
}

TEST(ReaderWriterTest, Arrays)
{
    // nextItem writes the comma before every element but the first; the blank after it belongs to
    // the string. The empty second array shows that no comma carries over from the first.
    EXPECT_EQ(written(
                  [](Writer_t& w)
                  {
                      w.openArray();
                      for (const wchar_t* t : {L"a", L"b"})
                      {
                          w.nextItem();
                          w.exchange(wide(t));
                      }
                      w.closeArray();
                      w.openArray();
                      w.closeArray();
                  }),
              "[ \"a\", \"b\"][]");

    struct Case
    {
        const char* text;
        std::vector<std::string> items;
    };
    // Whatever follows an element before the next comma or bracket is skipped, so "stray" does not
    // become an element. In the last case the bracket sits inside a quoted string within braces
    // and must not end the array.
    const Case cases[] = {{"[]", {}},
                          {" [ ] ", {}},
                          {"[\"a\",\"b\"]", {"a", "b"}},
                          {" [ \"a\" , \"b\" ] ", {"a", "b"}},
                          {"[\"a\" \"stray\", \"b\"]", {"a", "b"}},
                          {"[\"a\" {\"x\"={\"]\"}}, \"b\"]", {"a", "b"}}};
    for (const Case& c : cases)
    {
        // The added brace marks the spot where the reader should stand once the array is closed.
        ReaderOn in(std::string(c.text) + "}");
        EXPECT_EQ(readStringArray(in.reader), c.items) << c.text;
        EXPECT_EQ(in.reader.peekNonSpace(), L'}') << c.text;
    }

    struct Bad
    {
        const char* text;
        const char* own;
    };
    // A comma promises another element, so in the first case the bracket is met where a string is
    // due. An input that does not begin with "[" is reported with the end-of-array message.
    const Bad bad[] = {{"[\"a\",]", "Expecting quotes instead ']'"},
                       {"{\"a\"}", "Expecting end of array instead '{'"},
                       {"[5]", "Expecting quotes instead '5'"}};
    for (const Bad& c : bad)
    {
        ReaderOn in(c.text);
        try
        {
            readStringArray(in.reader);
            ADD_FAILURE() << c.text;
        }
        catch (const RepositoryException_t& e)
        {
            EXPECT_EQ(ownMessage(e), c.own) << c.text;
        }
    }
    // Cuts after the bracket, after an element, after a comma and within skipped content. None of
    // them may look like a finished array.
    for (const char* cut : {"[", "[\"a\"", "[\"a\",", "[\"a\" x"})
    {
        ReaderOn in(cut);
        EXPECT_THROW(readStringArray(in.reader), IteratorNoMoreItems) << cut;
    }

    // closeArray meets something else than "]".
    ReaderOn open("[\"a\"");
    open.reader.openArray();
    ASSERT_TRUE(open.reader.nextItem());
    String s;
    open.reader.exchange(s);
    // Here the data simply ends, hence the end-of-data error. In the next input another character
    // stands in place of the bracket, which gets its own error type.
    EXPECT_THROW(open.reader.closeArray(), IteratorNoMoreItems);
    ReaderOn brace("[\"a\"}");
    brace.reader.openArray();
    ASSERT_TRUE(brace.reader.nextItem());
    brace.reader.exchange(s);
    EXPECT_THROW(brace.reader.closeArray(), errorExpectingEndArray);
}

TEST(ReaderWriterTest, SkipValueSkipsWholeNestedContent)
{
    // Built to mislead a simple search for the closing brace: it has a brace and a bracket inside
    // strings, an escaped quote, parentheses and nested sections. A skip has to follow quoting and
    // nesting to end at the right place.
    const std::string unknown = " \"unknown\"={[\"a}\", {\"x\"={\"]\\\"\"}}, (1)], \"y\"={true}}";
    ReaderOn in(unknown + " \"next\"={1 \"rest\"} \"after\"={2}");
    ConstStringT<char> n("next");
    EXPECT_FALSE(in.reader.openSection(n));
    // The failed call replaced "next" in n with "unknown", the name it found. Passing a copy of
    // that name claims the pending section, which is how a caller skips a section it does not
    // know.
    ConstStringT<char> claim = n;
    EXPECT_TRUE(in.reader.openSection(claim));
    EXPECT_EQ(in.reader.skipValue(L"}"), L'}');
    ConstStringT<char> next("next");
    EXPECT_TRUE(in.reader.openSection(next));
    std::int32_t v = 0;
    in.reader.exchange(v);
    EXPECT_EQ(v, 1);
    // The number 1 has been read, and the string "rest" is still left in the section. The skip
    // covers whatever remains, not just a section read from its start.
    EXPECT_EQ(in.reader.skipValue(L"}"), L'}');
    ConstStringT<char> after("after");
    EXPECT_TRUE(in.reader.openSection(after));

    // A pending header's section is skipped whole before the terminator is looked for.
    ReaderOn outer(" \"outer\"={" + unknown + " \"z\"={1}} \"after\"={2}");
    ConstStringT<char> o("outer");
    EXPECT_TRUE(outer.reader.openSection(o));
    ConstStringT<char> x("x");
    EXPECT_FALSE(outer.reader.openSection(x));
    // The pending section contains closing braces of its own. The skip passes it and section z,
    // and stops at the brace of outer.
    EXPECT_EQ(outer.reader.skipValue(L"}"), L'}');
    ConstStringT<char> after2("after");
    EXPECT_TRUE(outer.reader.openSection(after2));

    ReaderOn cut("\"a\"={[\"x\"");
    ConstStringT<char> b("b");
    EXPECT_FALSE(cut.reader.openSection(b));
    // The pending section never closes, so the skip reaches the end of the data and raises instead
    // of returning.
    EXPECT_THROW(cut.reader.skipValue(L"}"), IteratorNoMoreItems);
}

namespace
{

// Takes bytes until refusing is set.
class RefusingStream : public CorvaneTest::MemoryStream
{
public:
    std::size_t write(const void* buffer, std::size_t size) override
    {
        // Returning 0 means that no byte was taken; the writer has to turn that into an error.
        return refusing ? 0 : MemoryStream::write(buffer, size);
    }
    bool refusing = false;
};

} // namespace

// A refused write must reach the caller, except while another error is already unwinding the
// stack.
TEST(ReaderWriterTest, WriterFailuresPropagateUnlessUnwinding)
{
    auto* stream = new RefusingStream();
    // This handle keeps the stream alive after the writer is gone, so the raw pointer can still be
    // used for the final check.
    RefCntPtr<ISeqFileHandle> handle(stream);
    {
        Writer_t w(handle);
        w.openArray();
        stream->refusing = true;
        // The string starts with a blank, and that is the character refused here and held back by
        // the writer.
        EXPECT_THROW(w.exchange(wide(L"x")), WriteIteratorNoSpace);
        EXPECT_THROW(w.closeArray(), WriteIteratorNoSpace);

        // The closing step of an array abandoned by another error swallows its own failure.
        struct CloseOnExit
        {
            Writer_t& writer;
            // Destructors do not let exceptions out by default: an error leaving closeArray here
            // would end the process. The guard therefore works only if closeArray stays silent
            // during unwinding.
            ~CloseOnExit() { writer.closeArray(); }
        };
        bool outerCaught = false;
        try
        {
            CloseOnExit guard{w};
            throw std::runtime_error("abandoned");
        }
        catch (const std::runtime_error&)
        {
            outerCaught = true;
        }
        EXPECT_TRUE(outerCaught);
        // Set before the writer leaves its scope, so that it can still deliver the byte it holds.
        stream->refusing = false;
    }
    // The byte kept back while the stream refused goes out when the writer ends; nothing after it was taken.
    EXPECT_EQ(stream->written, "[ ");
}

// The reader takes its bytes in blocks: texts, escapes and multi-byte characters read the same wherever a
// block or a short read of the stream ends, and bad or cut sequences raise there too.
TEST(ReaderWriterTest, TokensAcrossReadBoundaries)
{
    std::vector<std::wstring> texts = {L"", L"plain", L"a\"b\\c", L"caf\u00E9 \u20AC \U0001F600 end",
                                       L"\\\"\\"};
    std::wstring mixed;
    // The first matching rule wins: i = 0 gives the four-byte character, 5 the euro sign, 3 the
    // accented letter, 11 a quote that needs a backslash, and 1 a plain x. The uneven periods keep
    // shifting where characters fall in the byte stream.
    for (int i = 0; i < 3000; ++i)
        mixed += i % 7 == 0    ? L"\U0001F600"
                 : i % 5 == 0  ? L"\u20AC"
                 : i % 3 == 0  ? L"\u00E9"
                 : i % 11 == 0 ? L"\""
                               : L"x";
    // Long texts shifted by 0 to 3 bytes put every kind of byte on a block end.
    for (int shift = 0; shift < 4; ++shift)
        texts.push_back(std::wstring(static_cast<std::size_t>(shift), L'-') + mixed);
    const std::string bytes = written(
        [&](Writer_t& w)
        {
            w.openSection(ConstStringT<char>("list"));
            w.openArray();
            for (const std::wstring& t : texts)
            {
                w.nextItem();
                w.exchange(wide(t.c_str()));
            }
            w.closeArray();
            w.put(L'}');
            w.openSection(ConstStringT<char>("size"));
            w.exchange(std::uint32_t{4000000000u});
            w.put(L'}');
        });
    // From single bytes, which split every longer character, to 100000, which exceeds the whole
    // text and leaves the amount per read to the reader.
    const std::vector<std::vector<std::size_t>> pieceSizes = {{1}, {2}, {3}, {1, 4096, 2, 7}, {100000}};
    for (const std::vector<std::size_t>& pieces : pieceSizes)
    {
        Reader_t r = readerOn(bytes, pieces);
        ConstStringT<char> name("list");
        ASSERT_TRUE(r.openSection(name));
        r.openArray();
        std::size_t k = 0;
        while (r.nextItem())
        {
            String s;
            r.exchange(s);
            // Stops the test if the reader yields too many elements, since the next line indexes
            // texts with k.
            ASSERT_LT(k, texts.size());
            EXPECT_TRUE(s == ConstStringT<wchar_t>(texts[k].c_str())) << k << " pieces " << pieces[0];
            ++k;
        }
        r.closeArray();
        // Passes the closing brace that openSection leaves to the caller.
        r.skipValue(L"}");
        EXPECT_EQ(k, texts.size());
        ConstStringT<char> size("size");
        ASSERT_TRUE(r.openSection(size));
        std::uint32_t value = 0;
        r.exchange(value);
        EXPECT_EQ(value, 4000000000u);
        r.skipValue(L"}");
        // False means that nothing is left, so the reader has consumed the text to its last byte.
        EXPECT_FALSE(r.skipSpace());
    }

    // A bad byte or a sequence cut by the end of the stream, right after a block of plain bytes.
    const std::string longText(5000, 'y');
    for (const std::vector<std::size_t>& pieces : pieceSizes)
    {
        // The first two tails put a quote or a parenthesis where a continuation byte is due, the
        // other two end the data inside a character. Even those raise the bad-character error, not
        // the end-of-data one.
        for (const char* tail : {"\xC3(\"", "\xE2\x82\"", "\xC3", "\xF0\x9F\x98"})
        {
            Reader_t r = readerOn("\"" + longText + tail, pieces);
            String s;
            EXPECT_THROW(r.exchange(s), InvalidUTF8Character) << tail;
        }
        // Here the data ends after a complete character, so the missing closing quote is an
        // end-of-data error.
        Reader_t cut = readerOn("\"" + longText, pieces);
        String s;
        EXPECT_THROW(cut.exchange(s), IteratorNoMoreItems);
    }
}

// A character whose bytes the stream refuses part-way: the rest is held and goes out first once the
// stream takes bytes again, before anything written later; a held high surrogate goes out on flush.
TEST(ReaderWriterTest, WriterKeepsTheRestOfARefusedCharacter)
{
    class LimitedStream : public CorvaneTest::MemoryStream
    {
    public:
        // Takes as many bytes as there is room for and reports that number, so a write can succeed
        // in part. Once room is 0 it refuses everything until the test raises it again.
        std::size_t write(const void* buffer, std::size_t size) override
        {
            if (room == 0)
                return 0;
            const std::size_t n = size < room ? size : room;
            room -= n;
            return MemoryStream::write(buffer, n);
        }
        std::size_t room = 0;
    };
    auto* stream = new LimitedStream();
    RefCntPtr<ISeqFileHandle> handle(stream);
    {
        Writer_t w(handle);
        stream->room = 3; // the blank, the quote and the first byte of the euro sign
        EXPECT_THROW(w.exchange(wide(L"\u20ACx")), WriteIteratorNoSpace);
        EXPECT_EQ(stream->written, " \"\xE2");
        stream->room = 1000;
        // Sends the held bytes 82 AC first and then the exclamation mark. The x after the euro
        // sign was never accepted and does not appear later.
        w.put(L'!');
        w.put(static_cast<wchar_t>(0xD83D)); // a high surrogate waits for its partner
        EXPECT_EQ(stream->written, " \"\xE2\x82\xAC!");
        // Completes the pair: D83D and DE00 together are U+1F600, written as the four bytes F0 9F
        // 98 80.
        w.put(static_cast<wchar_t>(0xDE00));
        w.put(static_cast<wchar_t>(0xD83D));
        // No partner will come for the last high surrogate, so flush writes it alone in three
        // bytes, ED A0 BD.
        w.flush();
    }
    EXPECT_EQ(stream->written, " \"\xE2\x82\xAC!\xF0\x9F\x98\x80\xED\xA0\xBD");

    // Plain text goes out in blocks, yet a refusal inside it holds just the refused character.
    std::string text;
    for (int i = 0; i < 700; ++i)
        text += static_cast<char>('a' + i % 26);
    auto* second = new LimitedStream();
    RefCntPtr<ISeqFileHandle> secondHandle(second);
    {
        Writer_t w(secondHandle);
        // The blank and the quote use 2 of the 300 bytes, which leaves room for 298 letters. The
        // 299th, an m, is refused and held.
        second->room = 300;
        EXPECT_THROW(w.exchange(String(text.c_str())), WriteIteratorNoSpace);
        EXPECT_EQ(second->written, " \"" + text.substr(0, 298));
        second->room = 1000;
        // The held m goes out before the exclamation mark. The 401 letters after it are dropped,
        // because the failed call did not accept them.
        w.put(L'!');
    }
    EXPECT_EQ(second->written, " \"" + text.substr(0, 299) + "!");
}
