// UTF-8 -> UTF-16 (String from UTF-8) and back (String::getUtf8) on 10 MB of mixed text, against
// MultiByteToWideChar / WideCharToMultiByte in the same run (size query, allocation, conversion).
#include <cstdio>
#include <string>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/String.h"

using namespace Corvane;

namespace
{

const int rounds = 7;

// Receives the length of each result; being volatile, the store can't be optimised away, so the
// result has to be worked out.
volatile std::size_t sink;

// ASCII paths and names, Latin-1 and Cyrillic words, CJK, and characters beyond 16 bits.
std::string mixedText(std::size_t bytes)
{
    // The pieces mix sequences of one to four bytes, so both directions go through every UTF-8
    // length. The fifth piece is 9 bytes and becomes 5 UTF-16 units: a surrogate pair for each of
    // its two characters and one unit for the blank.
    const char* pieces[] = {
        "C:\\Program Files\\Package\\bin\\tool.exe --install ",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so that the "e" is no hex digit.
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln, ",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD ",
        "\xF0\x9F\x98\x80\xF0\x9F\x93\xA6 ",
        "version 1.2.4 (latest)\r\n",
    };
    std::string s;
    // Pieces are appended whole, so the text overshoots by less than the longest one, 48 bytes,
    // and never ends inside a character. The strict flag used with MultiByteToWideChar below
    // relies on that.
    s.reserve(bytes + 64);
    // The 6 must equal the number of pieces.
    for (std::size_t i = 0; s.size() < bytes; ++i)
        s += pieces[i % 6];
    return s;
}

} // namespace

int wmain()
{
    const std::string utf8 = mixedText(std::size_t{10} * 1024 * 1024);
    // Made once, outside the timing, as the common input of both encoding measurements.
    const String wide(utf8.data(), utf8.size());

    const double decode = BenchTimer::bestOf(rounds,
                                             [&]
                                             {
                                                 // The string is built and destroyed inside the
                                                 // lambda, so allocating and freeing belong to the
                                                 // measured work, as they do for the API variants.
                                                 String s(utf8.data(), utf8.size());
                                                 sink = s.getLength();
                                             });
    const double decodeApi =
        BenchTimer::bestOf(rounds,
                           [&]
                           {
                               // With no output buffer the call only returns the number of units
                               // needed. As the length is passed in, that number includes no
                               // terminating zero.
                               int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                           static_cast<int>(utf8.size()), nullptr, 0);
                               // Filling the string with zeros before the conversion overwrites
                               // them is part of this variant's cost.
                               std::wstring w(static_cast<std::size_t>(n), L'\0');
                               MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                   static_cast<int>(utf8.size()), w.data(), n);
                               sink = w.size();
                           });
    const double encode = BenchTimer::bestOf(rounds,
                                             [&]
                                             {
                                                 StringCore<char> s = wide.getUtf8();
                                                 sink = s.getLength();
                                             });
    const double encodeApi = BenchTimer::bestOf(
        rounds,
        [&]
        {
            // Again a size query first. For CP_UTF8 the last two arguments, default character and
            // its flag, have to be null.
            int n = WideCharToMultiByte(CP_UTF8, 0, wide.getData(), static_cast<int>(wide.getLength()),
                                        nullptr, 0, nullptr, nullptr);
            std::string b(static_cast<std::size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.getData(), static_cast<int>(wide.getLength()), b.data(), n,
                                nullptr, nullptr);
            sink = b.size();
        });

    // Both ratios divide the library's time by the API's, so a value below 1 means the library is
    // faster.
    std::printf("UTF-8 -> UTF-16, %u bytes: String %.2f ms, MultiByteToWideChar %.2f ms, ratio %.2f\n",
                static_cast<unsigned>(utf8.size()), decode * 1e3, decodeApi * 1e3, decode / decodeApi);
    std::printf("UTF-16 -> UTF-8, %u units: getUtf8 %.2f ms, WideCharToMultiByte %.2f ms, ratio %.2f\n",
                static_cast<unsigned>(wide.getLength()), encode * 1e3, encodeApi * 1e3, encode / encodeApi);
    return 0;
}
