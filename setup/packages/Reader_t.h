// Reader_t: reads the brace-and-bracket text of packages.inf (UTF-8) token by token for the Serializer.
// It owns its decoding input (ReaderInput_t), which shares the byte stream handle it was given.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/CodeLocation.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/String.h"
#include "setup/packages/ReaderInput_t.h"

namespace TrmSetup
{

class Reader_t
{
public:
    using Input = ReaderInput_t;
    static constexpr bool isReading = true;

    explicit Reader_t(const Corvane::SeqFileInput& source);
    explicit Reader_t(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& stream);

    // True when the next section is the named one (its header is then consumed). False when no section
    // header comes next, or when another one does: that header stays pending and name is set to its name
    // (the view is valid until the next header is read).
    bool openSection(Corvane::ConstStringT<char>& name);
    [[nodiscard]] bool isPending() const { return pending; }

    // A string token, or the pending section name; false when no string token stands next.
    bool readQuoted(Corvane::String& out);

    void exchange(Corvane::String& value);
    // A string token read as exchange(String&) reads it, as a view of the reader's own buffer: valid
    // until the next token is read.
    Corvane::ConstStringT<wchar_t> readStringView();
    void exchange(bool& value);
    void exchange(std::int32_t& value) { readSigned(value); }
    void exchange(std::uint32_t& value) { readUnsigned(value); }

    // An optional sign and decimal digits; no digits read 0. A value beyond the type raises.
    bool readSigned(std::int32_t& value);
    bool readUnsigned(std::uint32_t& value);

    // Arrays: openArray, then nextItem before every item (false at the end), then closeArray.
    int openArray();
    bool nextItem();
    void closeArray();

    // Consumes up to and including the first terminator met outside strings and brackets. The section
    // of a pending header is skipped whole first.
    wchar_t skipValue(const wchar_t* terminators);
    // The next character that is not white space: consumed, or only looked at. Both raise at the end.
    wchar_t readNonSpace();
    wchar_t peekNonSpace();
    // False at the end of the input (after white space).
    bool skipSpace();
    // Raises the syntax error for what stands where a section header must come.
    [[noreturn]] void expectSection();

    Input& getInput() { return input; }

    // The reader's white space: blank, TAB, CR, LF, FF, VT.
    static bool isSpace(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

private:
    [[noreturn]] static void throwEndOfInput(const Corvane::CodeLocation& location);
    void readQuotedRest();
    // One character of a skip: strings are consumed whole, brackets change the level.
    void skipToken(wchar_t c, int& level);
    // Decimal digits into text and their value into acc (any: at least one digit). True when the value
    // passed limit; the digits are consumed all the same.
    bool readDigits(std::uint64_t limit, std::uint64_t& acc, bool& any);

    Input input;
    Corvane::AutoArrayT<wchar_t, Corvane::SmallAlloc<256>> text;
    Corvane::AutoArrayT<wchar_t, Corvane::SmallAlloc<64>> pendingWide;
    Corvane::AutoArrayT<char, Corvane::SmallAlloc<64>> pendingNarrow;
    bool pending = false;
    bool firstItem = false;
    bool arrayEnd = false;
};

} // namespace TrmSetup
