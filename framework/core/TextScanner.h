// TextScanner: the pattern matcher over a text stream. Each call matches one pattern at the not yet
// consumed input; a match consumes exactly what it read up to its end, a failure consumes nothing.
// The scanner owns its TextInBuffer, which owns (or binds) the input chain.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/core/FltChain.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/TextInBuffer.h"
#include "framework/core/TextParser.h"
#include "framework/core/TypeConversionFilter.h"

namespace Corvane
{

namespace _intr
{

// The chain each scanner reads unless told otherwise: bytes taken as characters for the narrow
// scanner, strict UTF-8 for the wide ones; the fixed 20-item scanner reads its owner's chain in place.
template <class T, class Alloc> struct ScannerSource;

template <class Alloc> struct ScannerSource<char, Alloc>
{
    using type = FltChain<
        SeqFileInput,
        Filter<TypeConversionFilter<unsigned char, char, NullFilter<unsigned char>>>::Read<SeqFileInput>>;
};

template <class Alloc> struct ScannerSource<wchar_t, Alloc>
{
    using type = FltChain<SeqFileInput, Utf8ToWideReader<SeqFileInput>>;
};

template <> struct ScannerSource<wchar_t, StaticAlloc<20>>
{
    using type = FltChain<SeqFileInput, Utf8ToWideReader<SeqFileInput>>&;
};

// Raises InvalidNumberFormatException for a digit run beyond 32 bits: value so far, then the digit.
[[noreturn]] void throwDecimalDigitsOverflow(uint32_t value, unsigned digit);

} // namespace _intr

template <class T, class Alloc, class Source = typename _intr::ScannerSource<T, Alloc>::type>
class TextScanner : public TextParser<T, Alloc, DefaultCompare<T>>
{
    using Parser = TextParser<T, Alloc, DefaultCompare<T>>;

public:
    using Input = TextInBuffer<Source, Alloc>;

    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): copying is deleted, there is no move
    template <class S> explicit TextScanner(S&& source) : Parser(), input(std::forward<S>(source)) {}
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    // True when the pattern matched at the current input; the captures then describe the match.
    bool operator()(ConstStringT<T> pattern)
    {
        if (!this->match(pattern, input, input.getBase()))
            return false;
        input.commitTo(this->getMatchEnd());
        return true;
    }

    // One line into capture 1, consumed with its CR LF; false when the input was already exhausted.
    bool readLine()
    {
        this->clearMatch();
        const ConstStringT<T>& nl = this->newline;
        const uint32_t nlLength = static_cast<uint32_t>(nl.getLength());
        typename Input::Iterator it(input, input.getBase(), true);
        bool got = false;
        uint32_t matched = 0;
        while (it.hasItems())
        {
            got = true;
            T c = it.getNext();
            if (matched < nlLength && c == nl[matched])
            {
                if (++matched == nlLength)
                    break;
                continue;
            }
            for (uint32_t i = 0; i < matched; ++i)
                this->matchedText.add(nl[i]);
            matched = 0;
            if (nlLength != 0 && c == nl[0])
            {
                matched = 1;
                if (nlLength == 1)
                    break;
            }
            else
            {
                this->matchedText.add(c);
            }
        }
        this->fragments.add(typename Parser::Fragment{&this->matchedText, 0,
                                                      static_cast<uint32_t>(this->matchedText.getCount())});
        input.commit();
        return got;
    }

    Input& getInput() noexcept { return input; }

private:
    Input input;
};

namespace _intr
{

// Reads decimal digits from a character chain while they come; value = value * 10 + digit, and a run
// beyond 32 bits raises InvalidNumberFormatException (the digit that overflows is not taken).
// True when at least one digit was read. No sign is read here.
template <class Chain> bool readDecimalDigits(Chain& chain, uint32_t& value)
{
    value = 0;
    bool ok = false;
    while (chain.hasItems())
    {
        auto c = chain.peek();
        if (c < '0' || c > '9')
            break;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (0xFFFFFFFFu - digit) / 10)
            throwDecimalDigitsOverflow(value, digit);
        value = value * 10 + digit;
        chain.getNext();
        ok = true;
    }
    return ok;
}

} // namespace _intr

} // namespace Corvane
