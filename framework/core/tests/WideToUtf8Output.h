// The bytes WideToUtf8Filter makes of a run of UTF-16 units, fed one unit at a time and flushed at the end.
#pragma once

#include <vector>

#include "framework/core/WideToUtf8Filter.h"

template <class Units> std::vector<unsigned char> wideToUtf8Output(const Units& units)
{
    std::vector<unsigned char> out;
    Corvane::WideToUtf8Filter f;
    for (auto unit : units)
    {
        f.input(static_cast<wchar_t>(unit));
        while (f.hasOutput())
            out.push_back(f.takeOutput());
    }
    f.flush();
    while (f.hasOutput())
        out.push_back(f.takeOutput());
    return out;
}
