// Benchmark support: the texts of generated records, a number in five digits between a prefix and a suffix.
#pragma once

#include <cstdio>

#include "framework/core/String.h"

inline Corvane::String numberedText(const char* prefix, int i, const char* suffix = "")
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s%05d%s", prefix, i, suffix);
    return Corvane::String(buf);
}
