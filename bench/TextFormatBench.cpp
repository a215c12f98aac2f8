// Rendering 10^6 log lines with the log-line pattern: TextFormat<wchar_t,SmallAlloc<256>> into an
// array against swprintf with the equivalent format, in the same run, best of several rounds.
#include <cstdio>
#include <cwchar>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextFormat.h"

using namespace Corvane;

namespace
{

// Each round of both measurements renders this many lines. The loop index also feeds the time,
// code and line-number arguments, so its largest value, 999999, gives the widest line.
const int lines = 1000000;
const int rounds = 5;

// Both loops store their summed lengths here. A volatile write must be carried out, so the
// compiler can't drop the rendering that leads to the sum.
volatile std::size_t sink;

// Numbers refer to the arguments in the order in which they are set: %1 is the year, %10 the
// message, %12 the file, %13 the line. Nothing asks for %11, so function is passed in but doesn't
// show up in the text, and the swprintf call below leaves it out altogether.
const wchar_t pattern[] = L"%{04}1/%{02}2/%{02}3 %{02}4:%{02}5:%{02}6 %7%%{03}8: [%9] %10 (%12:%13)";
const wchar_t message[] = L"Installing package 'tools' version 1.2.4";
const wchar_t function[] = L"TrmSetup::Installer_t::installPackages";
const wchar_t file[] = L"Installer.cpp";

} // namespace

int wmain()
{
    const double format =
        BenchTimer::bestOf(rounds,
                           []
                           {
                               TextFormat<wchar_t, SmallAlloc<256>> f;
                               AutoArrayT<wchar_t, SmallAlloc<256>> out;
                               // The pattern is set once per round, while the arguments are set
                               // again for each line.
                               f.setPattern(pattern);
                               std::size_t total = 0;
                               for (int i = 0; i < lines; ++i)
                               {
                                   // Empties the array so that getCount() further down gives the
                                   // length of this one line.
                                   out.clear();
                                   f.setArgUnsigned(2026);
                                   f.setArgUnsigned(12);
                                   f.setArgUnsigned(14);
                                   // For i = 100 the three remainders are 4, 40 and 39, printed as
                                   // 04:40:39. The last one can reach 60, which still has two
                                   // digits.
                                   f.setArgUnsigned(static_cast<unsigned>(i % 24));
                                   f.setArgUnsigned(static_cast<unsigned>(i % 60));
                                   f.setArgUnsigned(static_cast<unsigned>(i % 61));
                                   f.setArg(L'I');
                                   f.setArgUnsigned(static_cast<unsigned>(i % 7));
                                   f.setArg(L"main");
                                   f.setArg(message);
                                   f.setArg(function);
                                   f.setArg(file);
                                   f.setArgUnsigned(static_cast<unsigned>(i));
                                   AutoArrayT<wchar_t, SmallAlloc<256>>::WriteIter w(out, 0xFFFFFFFFu);
                                   f.render(w);
                                   total += out.getCount();
                               }
                               sink = total;
                           });
    const double printf = BenchTimer::bestOf(
        rounds,
        []
        {
            // The longest line, with i near 999999, is 96 units, so it fits and n doesn't turn
            // negative, which would spoil the sum.
            wchar_t out[256];
            std::size_t total = 0;
            for (int i = 0; i < lines; ++i)
            {
                int n =
                    swprintf(out, 256, L"%04u/%02u/%02u %02u:%02u:%02u %lc%03u: [%ls] %ls (%ls:%u)", 2026u,
                             12u, 14u, static_cast<unsigned>(i % 24), static_cast<unsigned>(i % 60),
                             static_cast<unsigned>(i % 61), static_cast<wint_t>(L'I'),
                             static_cast<unsigned>(i % 7), L"main", message, file, static_cast<unsigned>(i));
                total += static_cast<std::size_t>(n);
            }
            sink = total;
        });
    // The local variable printf hides the function of that name here, so the call needs std::. A
    // ratio above 1 means TextFormat took longer than swprintf.
    std::printf("10^6 log lines: TextFormat %.1f ms, swprintf %.1f ms, ratio %.2f\n", format * 1e3,
                printf * 1e3, format / printf);
    return 0;
}
