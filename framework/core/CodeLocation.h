// Where an exception was raised: the raising function's qualified name (in both texts) and the line.
// The texts are static and never owned.
#pragma once

namespace Corvane
{

struct CodeLocation
{
    const char* file = "";
    int line = 0;
    const char* function = "";
};

} // namespace Corvane

// Location of a raise site: CORVANE_LOC("Corvane::AllocInBuffer::alloc")
#define CORVANE_LOC(fn) (::Corvane::CodeLocation{(fn), __LINE__, (fn)})
