// Damaged state files and indexes: the golden file cut at every offset and with random byte changes.
// Every case must raise one of the framework's errors or load a state that saves and reloads unchanged;
// a cut file never loads as a smaller state.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "setup/packages/StateFile.h"
#include "setup/packages/tests/StateFileGolden.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// Refused records don't end a load, so they are counted apart from the outcome: a load can succeed
// and still have dropped records.
struct CountErrors : IRecordErrorSink
{
    int count = 0;
    void recordRefused(const PackageID_t&, const Exception&) override { ++count; }
};

enum class Outcome
{
    raised,
    loaded,
    // Something that is not a framework Exception was thrown. The tests fail on it at once,
    // whatever the input was.
    foreign
};

struct Loaded
{
    PackageMap_t packages;
    NameSet_t manual;
    NameSet_t postponed;
    CountErrors errors;
    std::string raisedText;

    Outcome loadState(const std::string& text)
    {
        return attempt(
            [&]
            {
                // The reader is built inside the callable so that anything its construction throws
                // is classified by attempt too.
                ReaderOn in(text);
                // The qualification is needed: inside this struct the plain name finds the
                // one-argument member, which hides the free function.
                TrmSetup::loadState(in.reader, packages, manual, postponed, errors);
            });
    }
    Outcome loadIndex(const std::string& text)
    {
        return attempt(
            [&]
            {
                ReaderOn in(text);
                TrmSetup::loadIndex(in.reader, packages, errors);
            });
    }
    // Runs load; what it raised is the outcome (and, for the framework's exceptions, raisedText).
    template <class Load> Outcome attempt(Load load)
    {
        try
        {
            load();
            return Outcome::loaded;
        }
        catch (const Exception& e)
        {
            // Only this branch fills raisedText, so after a foreign outcome it is still empty.
            raisedText = message(e);
            return Outcome::raised;
        }
        catch (...)
        {
            return Outcome::foreign;
        }
    }
    std::string saveState()
    {
        return written([&](Writer_t& w) { TrmSetup::saveState(w, packages, manual, postponed); });
    }
    std::string saveIndex()
    {
        return written([&](Writer_t& w) { TrmSetup::saveIndex(w, packages); });
    }
    [[nodiscard]] bool isEmpty() const
    {
        return packages.isEmpty() && manual.isEmpty() && postponed.isEmpty();
    }
};

// An empty string counts as blank too, because the search then finds nothing and returns npos.
bool onlyBlanks(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

TEST(StateFileFuzzTest, CutStateFileRaisesOrIsWhole)
{
    const std::string golden = goldenState();
    int raised = 0;
    // The bound is inclusive: the last pass takes the whole file, the only length that may load.
    for (std::size_t cut = 0; cut <= golden.size(); ++cut)
    {
        const std::string text = golden.substr(0, cut);
        Loaded l;
        const Outcome o = l.loadState(text);
        ASSERT_NE(o, Outcome::foreign) << "cut " << cut;
        if (o == Outcome::raised)
        {
            ++raised;
            // A load that fails midway must also drop what it had already read; otherwise a later
            // save could write a partial state.
            EXPECT_TRUE(l.isEmpty()) << "cut " << cut;
            EXPECT_FALSE(l.raisedText.empty());
        }
        else
        {
            EXPECT_EQ(cut, golden.size()) << "a cut file loaded: " << text;
            EXPECT_EQ(l.saveState(), golden);
        }
    }
    EXPECT_EQ(raised, static_cast<int>(golden.size())); // all but the whole, the empty text too
}

TEST(StateFileFuzzTest, CutIndexRaisesOrIsWhole)
{
    const std::string golden = goldenIndex();
    for (std::size_t cut = 0; cut <= golden.size(); ++cut)
    {
        const std::string text = golden.substr(0, cut);
        Loaded l;
        const Outcome o = l.loadIndex(text);
        ASSERT_NE(o, Outcome::foreign) << "cut " << cut;
        // Blank text is a valid empty index, unlike a blank state file. The golden index starts
        // with a blank, so cuts 0 and 1 are both let through here.
        if (o == Outcome::loaded && !onlyBlanks(text))
        {
            EXPECT_EQ(cut, golden.size()) << "a cut index loaded: " << text;
        }
    }
}

TEST(StateFileFuzzTest, ChangedBytesRaiseOrLoadAStableState)
{
    const std::string golden = goldenState();
    // The fixed seed repeats the same cases on each run with a given standard library; the
    // distributions may map the numbers differently in another one.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> position(0, golden.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> changes(1, 3);
    // Characters that mean something to the reader are tried more often than random bytes.
    const std::string syntax = "\"\\{}[](),= -0123456789truefalse\r\n";
    std::uniform_int_distribution<std::size_t> syntaxChar(0, syntax.size() - 1);
    int raised = 0;
    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 5000; ++round)
    {
        std::string text = golden;
        const int n = changes(random);
        for (int k = 0; k < n; ++k)
        {
            const std::size_t at = position(random);
            // Odd rounds write arbitrary bytes, even rounds syntax characters. Two changes can hit
            // one position, or write the byte already there, so a round may leave the text as it
            // was.
            text[at] = round % 2 ? static_cast<char>(byte(random)) : syntax[syntaxChar(random)];
        }
        Loaded l;
        // Every third round reads the state text as an index, which mostly exercises skipping the
        // unknown 'repository' section. The same condition must pick the saver and the second load
        // below, or the formats would not match.
        const Outcome o = round % 3 == 0 ? l.loadIndex(text) : l.loadState(text);
        ASSERT_NE(o, Outcome::foreign) << "round " << round << ": " << text;
        if (o == Outcome::raised)
        {
            ++raised;
            EXPECT_TRUE(l.isEmpty());
            continue;
        }
        ++loaded;
        // Refusals from loads that later raised are not in this sum, since those rounds have
        // already moved on.
        refused += l.errors.count;
        // What loaded saves, reloads and saves again to the same bytes.
        const std::string once = round % 3 == 0 ? l.saveIndex() : l.saveState();
        Loaded again;
        ASSERT_EQ(round % 3 == 0 ? again.loadIndex(once) : again.loadState(once), Outcome::loaded)
            << "round " << round << ": " << again.raisedText << "\n"
            << once;
        // Refused records were left out of the first load, so the saved text must not contain one
        // that is refused again.
        EXPECT_EQ(again.errors.count, 0);
        EXPECT_EQ(round % 3 == 0 ? again.saveIndex() : again.saveState(), once) << "round " << round;
    }
    // Both outcomes occur; the counts show the mix.
    EXPECT_GT(raised, 0);
    // Without at least one loaded case the save and reload checks above would not have run at all.
    EXPECT_GT(loaded, 0);
    std::printf("changed bytes: %d raised, %d loaded (%d records refused)\n", raised, loaded, refused);
}
