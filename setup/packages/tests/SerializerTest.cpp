// The serializer driven by the packages.inf reader and writer: records in any field order, skipping,
// error tagging, strict and required fields, truncated input, round trips.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/SerializeStruct.h"
#include "framework/core/Serializer.h"
#include "setup/packages/RepositoryException_t.h"
#include "setup/packages/tests/SerializeVector.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

using ReadSer = Serializer<Reader_t>;
using WriteSer = Serializer<Writer_t>;

// A small record: fields a, b, c, d, e in this order.
struct Rec
{
    // Each default differs from what the tests feed in, so a field that was never read shows up in
    // str(). The -1 of b also tells a missing section from one that held no digits, which reads as
    // 0.
    String a = String(L"default");
    std::int32_t b = -1;
    std::uint32_t c = 7;
    bool d = false;
    StringList e;

    // One routine serves both directions. When writing, the order of the r calls is the order of
    // the sections in the text; when reading, the calls may meet the sections in another order.
    template <class S> void serialize(S& ser)
    {
        SerializeStruct<S> r(ser);
        r("a", a);
        r("b", b);
        r("c", c);
        r("d", d);
        r("e", e);
    }
    // Flattens the record so that one comparison covers every field: a "x", b -5, c 12 and d false
    // give "x|-5|12|F". List items follow as further parts, so an empty list adds nothing.
    std::string str() const
    {
        std::string s = utf8(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "|" + (d ? "T" : "F");
        for (const String& i : e.items)
            s += "|" + utf8(i);
        return s;
    }
};

// A collection: an array of items {name string, record}; the reader skips what a record left.
struct Collection
{
    std::vector<std::pair<String, Rec>> items;

    template <class S> void serialize(S& ser)
    {
        // The name is a bare string in front of the record's sections, as in "one" "b"={1}, so it
        // must be exchanged before the record in both directions.
        serializeVector(ser, items,
                        [](S& s, std::pair<String, Rec>& item)
                        {
                            s.getStream().exchange(item.first);
                            item.second.serialize(s);
                        });
    }
};

// Wraps the body in a section of its own, so the closing brace ends the record and whatever the
// fields did not take is skipped there. The check on the result catches a header that was not
// recognised, which would otherwise look like a record of defaults.
Rec readRecord(const std::string& body)
{
    ReaderOn in(" \"rec\"={" + body + "}");
    ReadSer ser(in.reader);
    Rec r;
    EXPECT_TRUE(ser("rec", r)) << body;
    return r;
}

// A record with a required field b.
struct Req
{
    std::int32_t a = 0, b = 0;
    bool strict = false;
    template <class S> void serialize(S& ser)
    {
        // With strict false an unknown section is skipped; with strict true it raises
        // UnexpectedSectionException.
        SerializeStruct<S> r(ser, strict);
        r("a", a);
        // The third argument makes the field required: if b is absent, RequiredSectionException is
        // raised instead of keeping the 0.
        r("b", b, true);
    }
};

// Fields in a fixed order, read by plain calls (like a download record).
struct Download
{
    String url, target;
    std::uint32_t size = 0;
    template <class S> void serialize(S& ser)
    {
        // A plain call reads its section only if that header is the next one. Otherwise it returns
        // false and leaves the variable alone, so these three fields load fully only in this
        // order.
        ser("url", url);
        ser("target", target);
        ser("size", size);
    }
};

// Inside the braces a string has a space before it while a number follows the brace directly. The
// space matters: "={ 4}" reads as a number without digits.
const std::string fieldA = " \"a\"={ \"x\"}";
const std::string fieldB = " \"b\"={-5}";
const std::string fieldC = " \"c\"={12}";

} // namespace

TEST(SerializerTest, RecordReadsTheSameFromEveryFieldOrder)
{
    // All six orders of three fields must give the same record; d is absent each time and stays F.
    const std::string orders[][3] = {{fieldA, fieldB, fieldC}, {fieldA, fieldC, fieldB},
                                     {fieldB, fieldA, fieldC}, {fieldB, fieldC, fieldA},
                                     {fieldC, fieldA, fieldB}, {fieldC, fieldB, fieldA}};
    for (const auto& o : orders)
        EXPECT_EQ(readRecord(o[0] + o[1] + o[2]).str(), "x|-5|12|F") << o[0] + o[1] + o[2];
}

TEST(SerializerTest, MissingAndUnknownSections)
{
    // The value nests an array, a section and a string holding a bracket. Skipping it therefore
    // has to follow the tokens: counting bare brackets would take the "]" in the string for the
    // end of the array.
    const std::string unknown = " \"future\"={[ \"q\", {\"r\"={1}}, \"]\"]}";
    struct Case
    {
        const char* name;
        std::string body;
        const char* expected;
    };
    // Two outcomes are easy to misread. A repeated "a" is skipped, so the first value "x" stays
    // and "y" is dropped. For "b"={ 4} the number ends at the space before any digit, giving 0,
    // and the 4 left over is skipped when the section closes.
    const Case cases[] = {
        {"missing b keeps default", fieldA + fieldC, "x|-1|12|F"},
        {"unknown between fields", fieldA + unknown + fieldB + fieldC, "x|-5|12|F"},
        {"unknown first, fields out of order", unknown + fieldC + fieldA + fieldB, "x|-5|12|F"},
        {"unknown after last field", fieldA + fieldB + fieldC + unknown, "x|-5|12|F"},
        {"empty-named section inside", fieldC + " \"\"={[1]}" + fieldA + fieldB, "x|-5|12|F"},
        {"empty-named section first", " \"\"={5}" + fieldB + fieldA + fieldC, "x|-5|12|F"},
        {"repeated field read once", fieldA + " \"a\"={ \"y\"}" + fieldB + fieldC, "x|-5|12|F"},
        {"number without digits", " \"b\"={ 4}" + fieldA, "x|0|7|F"},
        {"empty record", "", "default|-1|7|F"},
        {"list and bool", " \"e\"={[ \"p\", \"q\"]} \"d\"={true}", "default|-1|7|T|p|q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readRecord(c.body).str(), c.expected) << c.name;
}

TEST(SerializerTest, PlainCallsLeaveOtherHeadersPending)
{
    // The headers come as b, a, c. Asking for a meets b and fails; b is read; asking for c meets a
    // and fails; a is read. The section c is still unread at the end.
    ReaderOn in(" \"b\"={2} \"a\"={1} \"c\"={3}");
    ReadSer ser(in.reader);
    std::int32_t a = -1, b = -1, c = -1;
    EXPECT_FALSE(ser("a", a));
    EXPECT_EQ(a, -1);
    // The header had to be read to be compared, so it is held as pending. Were it dropped, the
    // following call for b would find a's header instead.
    EXPECT_TRUE(in.reader.isPending());
    EXPECT_TRUE(ser("b", b));
    EXPECT_EQ(b, 2);
    EXPECT_FALSE(ser("c", c));
    EXPECT_EQ(c, -1);
    EXPECT_TRUE(in.reader.isPending());
    EXPECT_TRUE(ser("a", a));
    EXPECT_EQ(a, 1);
}

TEST(SerializerTest, StrayTokenInRecordRaisesInsteadOfEatingSections)
{
    // The closing brace of the enclosing section and the sections after it must survive or fail loudly.
    const char* bodies[] = {" \"a\"={ \"x\"} 5 \"b\"={-5}", " \"a\"={ \"x\"} \"oops\" \"b\"={-5}",
                            " \"b\"={-5} [1] \"a\"={ \"x\"}", " \"c\"={1} = \"a\"={ \"x\"}"};
    // The stray tokens cover a number, a string without "=", an array and a lone "=".
    for (const char* body : bodies)
    {
        // The enclosing section and the one after it are there to be damaged: a reader that
        // skipped the stray token too greedily would run past the closing braces into "after".
        ReaderOn in(std::string(" \"outer\"={ \"rec\"={") + body + "}} \"after\"={1}");
        ReadSer ser(in.reader);
        Rec r;
        std::int32_t after = 0;
        try
        {
            // A callable in place of a value is run as the body of the section, with the same
            // serializer, which is how sections nest without a type of their own.
            ser("outer", [&](ReadSer& s) { s("rec", r); });
            ADD_FAILURE() << body;
        }
        catch (const errorExpectingSection& e)
        {
            std::string m = message(e);
            // rfind with position 0 tests for a prefix. The text after the last quote is left open
            // because it differs with the stray token.
            EXPECT_EQ(m.rfind("Exception has been thrown inside of section 'outer', because:\r\n"
                              "Exception has been thrown inside of section 'rec', because:\r\n"
                              "Expecting section instead '",
                              0),
                      0u)
                << m;
        }
        (void)after;
    }
}

// The sections say where the error happened: outermost first, before the error itself, and as contexts
// (the error keeps no reasons of theirs).
TEST(SerializerTest, ErrorDeepInSectionsIsTaggedOutermostFirst)
{
    ReaderOn in(" \"outer\"={ \"middle\"={ \"inner\"={tru}}}");
    ReadSer ser(in.reader);
    bool flag = false;
    try
    {
        // The value "tru" is cut short, and the message quotes just its first character, 't'. The
        // error passes through three sections, each adding its line in front of the text so far.
        ser("outer", [&](ReadSer& s) { s("middle", [&](ReadSer& s2) { s2("inner", flag); }); });
        FAIL();
    }
    catch (const Exception& e)
    {
        // The catch is by the base class on purpose: the cast shows that tagging kept the concrete
        // type, so handlers for a specific error still match further out.
        EXPECT_NE(dynamic_cast<const errorExpectingBoolean*>(&e), nullptr);
        EXPECT_EQ(message(e), "Exception has been thrown inside of section 'outer', because:\r\n"
                              "Exception has been thrown inside of section 'middle', because:\r\n"
                              "Exception has been thrown inside of section 'inner', because:\r\n"
                              "Expecting true or false instead 't'");
        EXPECT_EQ(e.getReason(), nullptr);
    }
}

// A field read through SerializeStruct is not named in the message: the error in "d" is tagged
// with 'rec' alone, whereas a plain call, as for 'inner' in the test before, adds its own name.
TEST(SerializerTest, RecordFieldsAddNoTagOfTheirOwn)
{
    ReaderOn in(" \"rec\"={ \"d\"={x}}");
    ReadSer ser(in.reader);
    Rec r;
    try
    {
        ser("rec", r);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(message(e), "Exception has been thrown inside of section 'rec', because:\r\n"
                              "Expecting true or false instead 'x'");
    }
}

TEST(SerializerTest, StrictAndRequiredFields)
{
    {
        // Only a is present, so the record ends without b.
        ReaderOn in(" \"rec\"={ \"a\"={1}}");
        ReadSer ser(in.reader);
        Req r;
        try
        {
            ser("rec", r);
            FAIL();
        }
        catch (const RequiredSectionException& e)
        {
            EXPECT_EQ(message(e), "Exception has been thrown inside of section 'rec', because:\r\n"
                                  "Section 'b' is required but missing");
        }
    }
    {
        ReaderOn in(" \"rec\"={ \"z\"={1} \"b\"={2}}");
        ReadSer ser(in.reader);
        Req r;
        r.strict = true;
        try
        {
            ser("rec", r);
            FAIL();
        }
        catch (const UnexpectedSectionException& e)
        {
            // ownMessage gives the error's text without the section lines, so 'rec' does not
            // appear here as it does in message(e).
            EXPECT_EQ(ownMessage(e), "Section 'z' is not allowed or expected: ");
        }
    }
    {
        // Strict limits which names may appear and not their order: b before a is accepted.
        ReaderOn in(" \"rec\"={ \"b\"={2} \"a\"={1}}");
        ReadSer ser(in.reader);
        Req r;
        r.strict = true;
        ser("rec", r);
        EXPECT_EQ(r.a, 1);
        EXPECT_EQ(r.b, 2);
    }
}

TEST(SerializerTest, CollectionItemsSkipWhatRecordsLeave)
{
    // The first item holds an unknown section with a comma inside a string, which must not end the
    // item, and its a comes after it. The second has its fields out of order, and the third has a
    // name and no sections, so its record keeps the defaults.
    ReaderOn in(
        " \"packages\"={[ \"one\" \"b\"={1} \"zz\"={[\",\"]} \"a\"={ \"x\"}, \"two\" \"c\"={3} \"b\"={2},"
        " \"three\"]} \"tail\"={7}");
    ReadSer ser(in.reader);
    Collection col;
    std::int32_t tail = 0;
    EXPECT_TRUE(ser("packages", col));
    // Reading "tail" shows that the array and its section were consumed exactly to their end.
    EXPECT_TRUE(ser("tail", tail));
    ASSERT_EQ(col.items.size(), 3u);
    EXPECT_EQ(utf8(col.items[0].first) + "=" + col.items[0].second.str(), "one=x|1|7|F");
    EXPECT_EQ(utf8(col.items[1].first) + "=" + col.items[1].second.str(), "two=default|2|3|F");
    EXPECT_EQ(utf8(col.items[2].first) + "=" + col.items[2].second.str(), "three=default|-1|7|F");
    EXPECT_EQ(tail, 7);
}

TEST(SerializerTest, FixedOrderRecordOutOfOrderSkipsToNextItem)
{
    // A field out of order is not read there; the rest of the item is skipped.
    ReaderOn in(
        " \"d\"={[ \"target\"={ \"t\"} \"url\"={ \"u\"} \"size\"={5}, \"url\"={ \"u2\"}] \"next\"={1}}");
    ReadSer ser(in.reader);
    std::vector<Download> items;
    std::int32_t next = 0;
    ser("d",
        [&](ReadSer& s)
        {
            auto& st = s.getStream();
            st.openArray();
            // In the first item the call for url meets "target" and fails, target is read as "t",
            // and the call for size meets "url" and fails. nextItem then drops the pending "url"
            // and the "size" behind it, so url stays empty and size 0, and the second item starts
            // cleanly.
            while (st.nextItem())
            {
                Download d;
                d.serialize(s);
                items.push_back(d);
            }
            st.closeArray();
            // "next" lies in the same section behind the array, so it can be read only after
            // closeArray.
            s("next", next);
        });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(utf8(items[0].url), "");
    EXPECT_EQ(utf8(items[0].target), "t");
    EXPECT_EQ(items[0].size, 0u);
    EXPECT_EQ(utf8(items[1].url), "u2");
    EXPECT_EQ(next, 1);
}

namespace
{

Collection sample()
{
    Collection col;
    Rec r1;
    // Quote and backslash are the characters that the writer has to escape.
    r1.a = String(L"quote\" and \\ backslash");
    // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit an int
    // literal.
    r1.b = -2147483647 - 1;
    // Above 2147483647, so it survives only if c is exchanged as unsigned.
    r1.c = 4000000000u;
    r1.d = true;
    // The last letter takes two bytes in UTF-8, which gives the truncation test a cut in the
    // middle of a character.
    r1.e.items = {String(L"x (>= 1.0)"), String(L"caf\u00E9")};
    // Stays at its defaults, to show that default values and an empty list are written and read
    // back too.
    Rec r2;
    col.items.push_back({String(L"first"), r1});
    col.items.push_back({String(L"second"), r2});
    return col;
}

// Two top-level sections, the second holding a plain list. The round trip, truncation and
// corruption tests all start from this text, so changing the sample also changes the header count
// checked below.
std::string writeSample()
{
    Collection col = sample();
    StringList names;
    names.items = {String(L"a"), String(L"b")};
    return written(
        [&](Writer_t& w)
        {
            WriteSer ser(w);
            ser("repository", [&](WriteSer& s) { s("packages", col); });
            ser("manualPkgs", names);
        });
}

} // namespace

TEST(SerializerTest, WriteThenReadRoundTrips)
{
    std::string text = writeSample();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // One closing brace per header: every '}' outside strings closes one section.
    std::size_t headers = 0, closers = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Braces inside strings are not structure, so the whole string is passed over. A backslash
        // skips the character after it, otherwise an escaped quote would end the string early.
        if (text[i] == '"')
        {
            for (++i; text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            continue;
        }
        headers += text[i] == '{';
        closers += text[i] == '}';
    }
    EXPECT_EQ(headers, closers);
    // repository and packages make 2, two records of five fields make 10, and manualPkgs adds 1:
    // 13 in all. The record of defaults counts in full, so no field is left out for holding its
    // default.
    EXPECT_EQ(headers, 2u + 2u * 5u + 1u);
    EXPECT_EQ(text.rfind(
                  " \"repository\"={ \"packages\"={[ \"first\" \"a\"={ \"quote\\\" and \\\\ backslash\"}", 0),
              0u);

    ReaderOn in(text);
    ReadSer ser(in.reader);
    Collection col;
    StringList names;
    // The calls follow the order of writing, since a plain call does not search past the next
    // header.
    ser("repository", [&](ReadSer& s) { s("packages", col); });
    ser("manualPkgs", names);
    Collection expected = sample();
    // An assertion rather than an expectation, because the loop indexes both vectors by the same
    // i.
    ASSERT_EQ(col.items.size(), expected.items.size());
    for (std::size_t i = 0; i < col.items.size(); ++i)
    {
        EXPECT_EQ(utf8(col.items[i].first), utf8(expected.items[i].first));
        EXPECT_EQ(col.items[i].second.str(), expected.items[i].second.str());
    }
    ASSERT_EQ(names.items.size(), 2u);
    EXPECT_EQ(utf8(names.items[1]), "b");
}

TEST(SerializerTest, TruncatedInputRaisesAtEveryOffset)
{
    const std::string text = writeSample();
    // Runs over each proper prefix, from the empty text to the one lacking just the last byte.
    for (std::size_t cut = 0; cut < text.size(); ++cut)
    {
        ReaderOn in(text.substr(0, cut));
        ReadSer ser(in.reader);
        Collection col;
        StringList names;
        // Set only when the first call returns, so it still tells afterwards whether that section
        // loaded, even if the second call raised.
        bool repository = false;
        bool raised = false;
        try
        {
            repository = ser("repository", [&](ReadSer& s) { s("packages", col); });
            ser("manualPkgs", names);
        }
        catch (const IteratorNoMoreItems&)
        {
            raised = true;
        }
        catch (const InvalidUTF8Character&)
        {
            // The cut fell between the two bytes of the accented letter.
            raised = true;
        }
        catch (const errorExpectingBoolean&)
        {
            raised = true; // a word cut short: "tr" is no boolean
        }
        catch (const Exception& e)
        {
            // Reached only by a kind of error other than the three above, so a truncated text
            // reported as something else fails the test with its offset.
            ADD_FAILURE() << cut << ": " << message(e);
        }
        // Only a cut before the first header, or after the whole first section, loads without error.
        std::size_t firstEnd = text.find(" \"manualPkgs\"");
        // With 0 or 1 bytes there is at most the leading space, so no header has begun and both
        // calls simply return false. A cut at firstEnd, or one byte later, leaves the first
        // section whole and nothing but that space of the second. Any other cut falls inside a
        // section or header.
        if (cut <= 1)
            EXPECT_FALSE(raised || repository) << cut;
        else if (cut >= firstEnd && cut <= firstEnd + 1)
            EXPECT_TRUE(repository && !raised) << cut;
        else
            EXPECT_TRUE(raised) << cut;
    }
}

TEST(SerializerTest, ForeignErrorPassesOnAlsoWhileUnwinding)
{
    struct Thrower
    {
        // An int is no Exception, so there is nothing to attach a section line to; it has to pass
        // through unchanged.
        void operator()(ReadSer&) { throw 42; }
    };
    {
        ReaderOn in(" \"x\"={1}");
        ReadSer ser(in.reader);
        Thrower t;
        EXPECT_THROW(ser("x", t), int);
    }
    // Called from a destructor while another exception unwinds: still no success.
    bool caught = false;
    // Starts true so that a call wrongly returning false would show. The expected throw skips the
    // assignment and leaves it as it is.
    bool result = true;
    struct Guard
    {
        bool& caughtRef;
        bool& resultRef;
        // Runs while the runtime_error is unwinding, so an exception is already in flight before
        // the call begins, and that alone says nothing about the call itself. The int has to be
        // caught in here: leaving the destructor it would end the program.
        ~Guard()
        {
            ReaderOn in(" \"x\"={1}");
            ReadSer ser(in.reader);
            Thrower t;
            try
            {
                resultRef = ser("x", t);
            }
            catch (int)
            {
                caughtRef = true;
            }
        }
    };
    try
    {
        // Must be constructed before the throw, since its destructor is the actual test.
        Guard g{caught, result};
        throw std::runtime_error("outer");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(caught);
    EXPECT_TRUE(result);
}

TEST(SerializerTest, WriterErrorsAreTaggedToo)
{
    struct Failing
    {
        // Raised by the section body itself, so the test does not depend on which texts the writer
        // refuses.
        void operator()(WriteSer&) { throw InvalidUTF8Character(CORVANE_LOC("test"), 0x80); }
    };
    auto* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> handle(stream);
    Writer_t w(handle);
    WriteSer ser(w);
    Failing f;
    try
    {
        ser("outer", [&](WriteSer& s) { s("inner", f); });
        FAIL();
    }
    catch (const InvalidUTF8Character& e)
    {
        std::string m = message(e);
        // Requires the line for 'outer' to be followed directly by the one for 'inner', the same
        // outermost-first order as when reading.
        EXPECT_NE(m.find("section 'outer', because:\r\nException has been thrown inside of section 'inner'"),
                  std::string::npos)
            << m;
    }
}

TEST(SerializerTest, CorruptedInputEndsOrRaisesButNeverHangs)
{
    const std::string text = writeSample();
    // Structural characters, a letter, a digit and a space, then 0xC3, which opens a two-byte
    // UTF-8 character and is broken by most followers, and a zero byte.
    const char replacements[] = {'{', '}', '[', ']', '"', ',', '=', '\\', 'x', '5', ' ', '\xC3', '\0'};
    int raised = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        for (char r : replacements)
        {
            // Putting in the same character would leave the text intact.
            if (text[pos] == r)
                continue;
            std::string bad = text;
            bad[pos] = r;
            ReaderOn in(bad);
            ReadSer ser(in.reader);
            Collection col;
            StringList names;
            try
            {
                ser("repository", [&](ReadSer& s) { s("packages", col); });
                ser("manualPkgs", names);
            }
            catch (const Exception&)
            {
                // Not every change is an error: a letter replaced inside a string still loads. So
                // errors are counted and not demanded per position, while anything thrown that is
                // no Exception escapes and fails the test.
                ++raised;
            }
        }
    }
    EXPECT_GT(raised, 0);
}
