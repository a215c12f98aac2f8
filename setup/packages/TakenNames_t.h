// TakenNames_t: the file names given out in one folder, and the numbered names of files that are named
// after a package identity. Two names count as one where the file system may take them for one: it ignores
// case, and its case table (the volume's, beyond A-Z) is not this program's to know, so a unit beyond ASCII
// is taken to match every other such unit and every ASCII letter. The set holds its own copies of the names.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace TrmSetup
{

// Whether a and b may name one file in a folder: the same length and, unit by unit, equal but for the case of
// A-Z, or both beyond ASCII, or one beyond ASCII and the other an ASCII letter.
bool mayNameOneFile(Corvane::ConstStringT<wchar_t> a, Corvane::ConstStringT<wchar_t> b);

// "<stem>.<rest>" for number 1, "<stem>-<number>.<rest>" for the later ones. The file-name form of an
// identity (letters, digits and '_') holds no '-', so a numbered name never is the first name of another
// identity.
Corvane::String numberedFileName(const Corvane::String& stem, std::uint32_t number,
                                 const Corvane::String& rest);

class TakenNames_t
{
public:
    void add(const Corvane::String& name) { names.add(name); }
    // A name given out that may name the same file.
    [[nodiscard]] bool holds(Corvane::ConstStringT<wchar_t> name) const;
    void clear() { names.clear(); }

private:
    Corvane::AutoArrayT<Corvane::String> names;
};

} // namespace TrmSetup
