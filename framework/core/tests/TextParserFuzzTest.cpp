// Seeded random patterns and inputs: every match ends in time with true or false, or with the
// documented pattern error, and the narrow, wide and stream forms of the matcher agree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/core/NoMoreObjects.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/TextParser.h"
#include "framework/core/TextScanner.h"

using namespace Corvane;

namespace
{

// A stream over a text in memory, read one character at a time.
template <class T> struct MemorySource
{
    // Points into the caller's string, which must outlive the source.
    const T* text;
    std::size_t length;
    std::size_t index;
    bool hasItems() const { return index < length; }
    // Reads without a bound check, so callers need hasItems() first.
    const T& peek() const { return text[index]; }
    // The reference stays good after the step because it points into the text, not into a buffer
    // of the source.
    const T& getNext() { return text[index++]; }
};

// Puts the narrow, wide and stream results into one form, so that expectSame can compare them
// directly.
struct Outcome
{
    // When set, result stays false and captures stays empty.
    bool raised = false;
    bool result = false;
    std::vector<std::string> captures;
};

// T is named by the caller and Parser is deduced, so the same code reads a TextParser and a
// TextScanner. Captures are numbered from 1, so capture 1 lands at index 0 of the vector.
template <class T, class Parser> Outcome outcomeOf(Parser& p, bool result)
{
    Outcome o;
    o.result = result;
    for (uint32_t i = 1; i <= p.getCaptureCount(); ++i)
    {
        ConstStringT<T> t = p[i].text();
        std::string s;
        // The wide input comes from widen, where every unit is 0 to 255, so the cast back to char
        // gives the byte that went in.
        for (std::size_t k = 0; k < t.getLength(); ++k)
            s += static_cast<char>(t[k]);
        o.captures.push_back(s);
    }
    return o;
}

// Builds a new parser per call, so no captures carry over from the previous pattern. Only
// IteratorNoMoreItems counts as a pattern error; another exception leaves the function and fails
// the test.
template <class T>
Outcome matchInMemory(const std::basic_string<T>& pattern, const std::basic_string<T>& text)
{
    TextParser<T, StdAlloc> p;
    try
    {
        // Pointer and length are passed because random patterns and texts can hold a zero
        // character, which would end a plain C string early.
        bool r =
            p(ConstStringT<T>(pattern.data(), pattern.size()), ConstStringT<T>(text.data(), text.size()));
        return outcomeOf<T>(p, r);
    }
    catch (const IteratorNoMoreItems&)
    {
        Outcome o;
        o.raised = true;
        return o;
    }
}

template <class T>
Outcome matchOnStream(const std::basic_string<T>& pattern, const std::basic_string<T>& text,
                      uint32_t& consumed)
{
    TextScanner<T, StdAlloc, MemorySource<T>> s(MemorySource<T>{text.data(), text.size(), 0});
    // Cleared before the match, so a pattern error reports 0 characters taken, just as a plain
    // failure is expected to.
    consumed = 0;
    try
    {
        bool r = s(ConstStringT<T>(pattern.data(), pattern.size()));
        consumed = s.getInput().getBase();
        return outcomeOf<T>(s, r);
    }
    catch (const IteratorNoMoreItems&)
    {
        Outcome o;
        o.raised = true;
        return o;
    }
}

// The length is 0 to maxLength inclusive. The alphabet must not be empty, because its size is the
// divisor in the pick below. The generator comes in by reference, so each call goes on with the
// sequence.
std::string randomText(std::mt19937& rng, const std::string& alphabet, std::size_t maxLength)
{
    std::size_t n = rng() % (maxLength + 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
    {
        // About one character in sixteen comes from 0 to 31, which includes zero, TAB, CR and LF.
        if (rng() % 16 == 0)
            s += static_cast<char>(rng() % 32); // a control character
        else
            s += alphabet[rng() % alphabet.size()];
    }
    return s;
}

// Goes through unsigned char, because a signed char of 0xE9 would otherwise widen to a negative
// value instead of 0x00E9.
std::wstring widen(const std::string& s)
{
    std::wstring w;
    for (char c : s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

// Captures are compared only when both forms match; after a failure their count and content are
// left out of the agreement.
void expectSame(const Outcome& a, const Outcome& b, const char* what, const std::string& pattern,
                const std::string& text)
{
    EXPECT_EQ(a.raised, b.raised) << what << " pattern '" << pattern << "' text '" << text << "'";
    EXPECT_EQ(a.result, b.result) << what << " pattern '" << pattern << "' text '" << text << "'";
    if (a.result && b.result)
    {
        EXPECT_EQ(a.captures, b.captures) << what << " pattern '" << pattern << "' text '" << text << "'";
    }
}

// Pieces of patterns: whole constructs, halves of constructs and single characters, so that random
// joins give working, unbalanced and cut-off patterns alike.
const char* const patternPieces[] = {
    "%1",
    "%2",
    "%3",
    "%0",
    "%*",
    "%%",
    "%",
    "%1%",
    "%2%",
    "%*%",
    "%[a-b]1",
    "%[*ab]2",
    "%[^:]1",
    "%[a-]3",
    "%[]]1",
    "%[\\^]2",
    "%(2)1",
    "%(1,3)2",
    "%(,2)1",
    "%(?)1",
    "%(+)2",
    "%(.)3",
    "%(*)1",
    "%(0,2)[:]1",
    "%'\"\"1",
    "%q\"\\2",
    "%d1",
    "%u2",
    "%o1",
    "%x2",
    "%f1",
    "%i3",
    "%<",
    "%|",
    "%>",
    "%<a%|b%>",
    "%<%1%%|%2%%>",
    "a",
    "b",
    ":",
    "1",
    " ",
    "\t",
    "\b",
    "\n",
    "(",
    ")",
    "[",
    "]",
    "*",
    "^",
    "|",
    "<",
    ">",
    "\"",
    "'",
    "q",
    "-",
    ",",
    "%'",
    "%'\"",
    "%[*",
    "%[^",
    "%[\\",
    "%[",
    "%(",
    "%z1",
};

// Joins 0 to 6 pieces, so the empty pattern occurs too. About one piece in ten is a raw character
// from 0 to 127 instead of an entry of the table.
std::string randomPattern(std::mt19937& rng)
{
    std::string p;
    std::size_t pieces = rng() % 7;
    for (std::size_t i = 0; i < pieces; ++i)
    {
        if (rng() % 10 == 0)
            p += static_cast<char>(rng() % 128);
        else
            p += patternPieces[rng() % (sizeof(patternPieces) / sizeof(patternPieces[0]))];
    }
    // Without a closing '%' a pattern has to cover the whole text, which random joins seldom do.
    // After a piece that already ends in a lone '%' the two form "%%", a literal percent sign.
    if (rng() % 3 == 0)
        p += '%'; // let the rest of the text stand
    return p;
}

TEST(TextParserFuzz, RandomPatternsEndInTimeAndAgree)
{
    // The letters a and b and the colon stand twice, so they are drawn twice as often as the rest
    // and meet the literals in the pattern pieces more often.
    const std::string inputAlphabet = "aabb:: 1\t\r\n%\"\\'-<>|()[]x9_.";
    // The fixed seed gives the same cases on every run. The minimum counts at the end belong to
    // this sequence, so a change to the seed, the pieces or the order of draws shifts them.
    std::mt19937 rng(20261214);
    const auto bound = std::chrono::milliseconds(500);
    int matched = 0, failed = 0, raised = 0;
    for (int i = 0; i < 6000; ++i)
    {
        std::string pattern = randomPattern(rng);
        // The drawn limit is 1 to 24, and randomText then picks a length from 0 up to that limit.
        std::string text = randomText(rng, inputAlphabet, 1 + rng() % 24);
        auto start = std::chrono::steady_clock::now();

        Outcome narrow = matchInMemory<char>(pattern, text);
        Outcome wide = matchInMemory<wchar_t>(widen(pattern), widen(text));
        uint32_t consumed = 0;
        Outcome stream = matchOnStream<char>(pattern, text, consumed);

        // Covers all three matches and both widenings together, not each match by itself.
        auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_LT(spent, bound) << "pattern '" << pattern << "' text '" << text << "'";
        expectSame(narrow, wide, "narrow/wide", pattern, text);
        expectSame(narrow, stream, "memory/stream", pattern, text);
        EXPECT_LE(consumed, text.size());
        // Also covers pattern errors, whose result is false: a stream match without success must
        // leave the input base at 0.
        if (!stream.result)
        {
            EXPECT_EQ(consumed, 0u);
        }
        // Tested first, because a pattern error also has a false result and would otherwise count
        // as a failure.
        if (narrow.raised)
            ++raised;
        else if (narrow.result)
            ++matched;
        else
            ++failed;
    }
    // The generator must reach both results and the pattern errors.
    EXPECT_GT(matched, 400);
    EXPECT_GT(failed, 500);
    EXPECT_GT(raised, 50);
    std::printf("matched %d, failed %d, pattern errors %d\n", matched, failed, raised);
}

TEST(TextParserFuzz, TheSystemPatternsOnRandomLines)
{
    const char* patterns[] = {
        " %1 ( %(0,2)[!<=>]2 %3)",
        " %[^ ]1 ",
        " %1\b%2\b(%u3 , %[0-9a-fA-F]4) ",
        "%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3",
        "%1:%u2",
        "%1:%2@",
        " %u1 ",
        "%1 : %2",
        "%[0-9.a-zA-Z]1:%[0-9]2",
        "[%1]:%2",
        " %1\n%",
        "%1 %",
    };
    // Rich in the punctuation that the patterns look for, so that many lines match part of a
    // pattern before they fail.
    const std::string alphabet = "az09 ()<=>!.:/@-_[]\r\n,\t\"";
    std::mt19937 rng(7);
    const auto bound = std::chrono::milliseconds(500);
    for (int i = 0; i < 1500; ++i)
    {
        std::string text = randomText(rng, alphabet, 200);
        for (const char* pattern : patterns)
        {
            auto start = std::chrono::steady_clock::now();
            Outcome narrow = matchInMemory<char>(pattern, text);
            uint32_t consumed = 0;
            Outcome stream = matchOnStream<char>(pattern, text, consumed);
            EXPECT_LT(std::chrono::steady_clock::now() - start, bound) << pattern << " on '" << text << "'";
            // These patterns are complete, so no line may turn into a pattern error.
            EXPECT_FALSE(narrow.raised);
            expectSame(narrow, stream, "memory/stream", pattern, text);
        }
    }
}

// Long lines built to make the lazy directives retry as much as they can. The cost may grow with the
// square of the line length, never faster.
TEST(TextParserFuzz, TheSystemPatternsOnLongHostileLines)
{
    const char* patterns[] = {
        " %1 ( %(0,2)[!<=>]2 %3)",
        " %[^ ]1 ",
        " %1\b%2\b(%u3 , %[0-9a-fA-F]4) ",
        "%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3",
        "%1:%u2",
        "%1:%2@",
        " %u1 ",
        "%1 : %2",
        "%[0-9.a-zA-Z]1:%[0-9]2",
        "[%1]:%2",
        " %1\n%",
        "%1 %",
    };
    // Appends whole units until the length is reached, so it can overshoot; the units used here
    // are 1 to 3 characters and divide 3000 evenly. An empty unit would loop forever.
    auto repeat = [](const std::string& unit, std::size_t length)
    {
        std::string s;
        while (s.size() < length)
            s += unit;
        return s;
    };
    // Square growth means about 9 million steps, which fits the two seconds below; cubic growth
    // would mean 27 billion, which does not.
    const std::size_t length = 3000;
    // The lines repeat the start of a pattern and hold back its end. With "%1:%u2", the line of
    // colons offers 3000 places to end capture 1, none followed by a digit.
    const std::string lines[] = {
        "a" + repeat(" ", length),  repeat("a ", length),         repeat("a (", length),
        repeat("( ", length) + "x", "x://" + repeat("a", length), repeat(":", length),
        repeat(":1", length),       repeat("\r", length) + "\n",  repeat("[]:", length),
        repeat("a:", length) + "@",
    };
    for (const char* pattern : patterns)
    {
        for (const std::string& line : lines)
        {
            auto start = std::chrono::steady_clock::now();
            TextParser<char, StdAlloc> p;
            // The result is dropped on purpose: only the time counts here, though an exception
            // would still fail the test.
            p(ConstStringT<char>(pattern), ConstStringT<char>(line.data(), line.size()));
            auto spent = std::chrono::steady_clock::now() - start;
            EXPECT_LT(spent, std::chrono::seconds(2))
                << pattern << " on a line of " << line.substr(0, 4) << "...";
        }
    }
}

} // namespace
