// Scanning source-list-like lines with " %1\n%": MB/s of the scanner against a plain loop that splits
// the same text at CR LF, in the same run. Size in MB as argument (default 50).
#include "bench/BenchTimer.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextScanner.h"
#include "framework/core/tests/MemoryStreamForTests.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// The bytes of a text in memory, one character at a time (the matcher alone, without a stream).
struct MemorySource
{
    // Points into a text owned by the caller, which must outlive the source and the scanner built
    // on it.
    const char* text;
    std::size_t length;
    std::size_t index;
    bool hasItems() const { return index < length; }
    const char& peek() const { return text[index]; }
    // Neither this nor peek() checks the end, so hasItems() must be true first. The reference
    // points into the text itself and stays good after the index has moved on.
    const char& getNext() { return text[index++]; }
};

// Appends whole lines until the size is reached, so the text ends in CR LF and overshoots by less
// than one line. The 200 spare bytes hold that overshoot without a reallocation.
std::string makeText(std::size_t bytes)
{
    const char* hosts[] = {"mirror.example.org", "pkgs.internal.lan", "10.0.0.12:8080", "repo.example.com"};
    const char* parts[] = {"main", "main contrib", "stable extra", "testing"};
    std::string text;
    text.reserve(bytes + 200);
    unsigned n = 0;
    while (text.size() < bytes)
    {
        // Every seventh line, beginning with the first, is indented by two blanks, so that both
        // ways of splitting have leading blanks to drop.
        text += (n % 7 == 0) ? "  " : "";
        text += "deb http://";
        text += hosts[n % 4];
        text += "/repo/pool/";
        text += std::to_string(n);
        text += " ";
        // Changes every third line: n = 0 to 2 gives "main", 3 to 5 "main contrib".
        text += parts[(n / 3) % 4];
        text += "\r\n";
        ++n;
    }
    return text;
}

struct Result
{
    std::size_t lines = 0;
    std::size_t chars = 0;
};

// Counts the lines that end in CR LF and their characters without leading blanks and tabs. For "
// ab\r\ncd\r\n" the CR is found at 4, s stops at 2, and 2 characters are added; the next line
// starts at 6. The result is 2 lines and 4 characters.
Result plainSplit(const std::string& text)
{
    Result r;
    std::size_t start = 0;
    const char* p = text.data();
    const std::size_t n = text.size();
    // Written as i + 1 < n because n - 1 would wrap for an empty text; it also keeps p[i + 1]
    // inside the text.
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        if (p[i] == '\r' && p[i + 1] == '\n')
        {
            std::size_t s = start;
            while (s < i && (p[s] == ' ' || p[s] == '\t'))
                ++s;
            r.chars += i - s;
            ++r.lines;
            start = i + 2;
            // Steps over the LF; together with the loop's own increment, i lands on the new start.
            ++i;
        }
    }
    return r;
}

// Runs the pattern until it no longer matches and adds up the lengths of %1. The totals can agree
// with plainSplit only if %1 holds neither the leading blanks nor the line end.
template <class Scanner> Result scan(Scanner& s)
{
    Result r;
    while (s(" %1\n%"))
    {
        r.chars += s[1].text().getLength();
        ++r.lines;
    }
    return r;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    using namespace Corvane;
    const std::size_t megabytes = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 50;
    const std::string text = makeText(megabytes << 20);
    // Taken from the real size, as the text is slightly longer than asked for.
    const double mb = double(text.size()) / double(1 << 20);

    // Best of three runs for each figure.
    double best = 1e9;
    Result split;
    for (int run = 0; run < 3; ++run)
    {
        double t0 = BenchTimer::now();
        split = plainSplit(text);
        double t1 = BenchTimer::now();
        if (t1 - t0 < best)
            best = t1 - t0;
    }
    const double splitRate = mb / best;
    std::printf("plain CR LF split      %6.1f MB: %8.3f s %9.1f MB/s (%zu lines)\n", mb, best, splitRate,
                split.lines);

    {
        // The variable still holds the time of the plain split, whose rate has already been worked
        // out, so it starts over.
        best = 1e9;
        Result r;
        for (int run = 0; run < 3; ++run)
        {
            // Each run needs a new scanner with its index at 0, since a scan uses up its source.
            // It is built before the clock starts.
            TextScanner<char, SmallAlloc<256>, MemorySource> s(MemorySource{text.data(), text.size(), 0});
            double a = BenchTimer::now();
            r = scan(s);
            double b = BenchTimer::now();
            if (b - a < best)
                best = b - a;
        }
        const double rate = mb / best;
        std::printf(
            "scanner, memory source %6.1f MB: %8.3f s %9.1f MB/s (%zu lines%s), split/scanner %.2fx\n", mb,
            best, rate, r.lines, r.lines == split.lines && r.chars == split.chars ? "" : ", MISMATCH",
            splitRate / rate);
    }
    {
        using ByteChain = FltChain<
            SeqFileInput,
            Filter<TypeConversionFilter<unsigned char, char, NullFilter<unsigned char>>>::Read<SeqFileInput>>;
        // The stream is set up outside the timed span and scanned once, so this figure comes from
        // a single run.
        TextScanner<char, SmallAlloc<256>> s(ByteChain(SeqFileInput(CorvaneTest::memoryInput(text))));
        double a = BenchTimer::now();
        Result r = scan(s);
        double b = BenchTimer::now();
        const double rate = mb / (b - a);
        std::printf(
            "scanner, byte stream   %6.1f MB: %8.3f s %9.1f MB/s (%zu lines%s), split/scanner %.2fx\n", mb,
            b - a, rate, r.lines, r.lines == split.lines && r.chars == split.chars ? "" : ", MISMATCH",
            splitRate / rate);
    }
    return 0;
}
