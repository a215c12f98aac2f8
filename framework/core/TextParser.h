// TextParser: matches a pattern ("%1", "%[a-z]2", "%<a%|b%>" ...) against a text and keeps the
// numbered captures as stretches of its own matchedText array. The pattern and the input are only read.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/DefaultCompare.h"
#include "framework/core/NumberConversion.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

// Backtracking matcher that moves through a pattern and an input together and succeeds when both
// are used up, or when a lone '%' ends the pattern. matchLoop consumes literals and hands each '%'
// to matchDirective, which picks the set, quoted, letter, group or any-text matcher. These call
// back into matchDirective or matchLoop for the rest of the pattern, so a true result means that
// everything after them matched too. Positions are passed on by value, which makes going back
// cheap, while matchedText and the fragments are shared by all attempts.
class String;

namespace _intr
{

// Index of the first unit equal to stop among the n at p, or n. Eight bytes at a time: the C runtime's
// memchr of this platform goes byte by byte.
template <class T> inline uint32_t findUnit(const T* p, uint32_t n, T stop)
{
    // The lane constants below exist for one- and two-byte units only; a platform with a four-byte
    // wchar_t stops here at compile time.
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    constexpr uint64_t ones = sizeof(T) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
    // The top bit of each lane: 0x80 in every byte for char, 0x8000 in every 16-bit lane for
    // two-byte units.
    constexpr uint64_t highs = ones << (8 * sizeof(T) - 1);
    constexpr uint32_t perWord = 8 / sizeof(T);
    // The unsigned cast comes first because a negative char would otherwise sign-extend and spoil
    // the other lanes. With it, a char holding 0xE9 gives 0xE9 in all eight bytes.
    const uint64_t pattern = ones * static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(stop));
    uint32_t i = 0;
    for (; i + perWord <= n; i += perWord)
    {
        uint64_t word;
        // memcpy because p + i need not be aligned for a 64-bit read.
        std::memcpy(&word, p + i, 8);
        uint64_t x = word ^ pattern;
        // XOR turns a lane equal to stop into zero, and subtracting one from a zero lane sets its
        // top bit while ~x still has it. A borrow may also flag a lane above a real hit, so the
        // test says that the word holds a hit, not where.
        if (((x - ones) & ~x & highs) != 0)
            break;
    }
    // Finds the exact unit inside the flagged word, or walks the tail that is shorter than a word.
    while (i < n && p[i] != stop)
        ++i;
    return i;
}

// A text in memory as the matcher reads it: items by position, and runs up to a stop character.
template <class T> struct TextSpan
{
    // Borrowed: the characters must stay in place while the span is in use.
    const T* text;
    uint32_t length;

    [[nodiscard]] bool has(uint32_t position) const { return position < length; }
    // No range check here, unlike get(): the matcher makes sure through has() that an item is
    // there before it calls this.
    [[nodiscard]] T at(uint32_t position) const { return text[position]; }
    // has() and at() in one: false when no item is there, else the item in c.
    bool get(uint32_t position, T& c) const
    {
        if (position >= length)
            return false;
        c = text[position];
        return true;
    }

    // Takes up to limit characters before the next stop character into out; returns how many.
    template <class Out> uint32_t takeRun(uint32_t& position, T stop, uint32_t limit, Out& out) const
    {
        // position must not lie past length, or the subtraction wraps. For "ab;c" at position 0
        // with stop ';' and limit 10, "ab" goes to out, position becomes 2 and 2 is returned; the
        // ';' itself stays unread.
        uint32_t avail = length - position;
        if (avail > limit)
            avail = limit;
        const T* p = text + position;
        uint32_t k = findUnit(p, avail, stop);
        out.append(p, k);
        position += k;
        return k;
    }
};

// Appends the UTF-8 form of a wide text (a surrogate pair as one four-byte sequence).
void appendWideAsUtf8(AutoArrayT<char, SmallAlloc<256>>& out, const wchar_t* text, std::size_t length);

} // namespace _intr

// A match writes patText, the fragments and matchedText, so one parser can run only one match at a
// time. Derived classes can feed other inputs through match().
template <class T, class Alloc, class Compare = DefaultCompare<T>> class TextParser
{
public:
    using CharArray = AutoArrayT<T, Alloc>;

    // One capture: a stretch of matchedText, found through the array (which may move while matching).
    struct Fragment
    {
        const CharArray* text;
        uint32_t offset;
        uint32_t length;
    };

    // What operator[] hands out: read at once, valid until the parser matches again.
    class Capture
    {
    public:
        // i is zero-based; operator[] has already checked and shifted it.
        Capture(const TextParser& p, uint32_t i) : parser(&p), index(i) {}
        [[nodiscard]] ConstStringT<T> text() const
        {
            const Fragment& f = parser->fragments[index];
            // An empty capture may have an offset equal to the array's count, for example
            // "%(*)[a-z]1" against an empty text, so the array must not be indexed for it.
            if (f.length == 0)
                return ConstStringT<T>(emptyText(), 0);
            return ConstStringT<T>(&(*f.text)[f.offset], f.length);
        }
        operator ConstStringT<T>() const { return text(); }
        [[nodiscard]] uint32_t length() const { return parser->fragments[index].length; }

    private:
        // Not owned: the parser has to outlive the capture.
        const TextParser* parser;
        uint32_t index;
    };

    TextParser() : newline(newlineText(), 2), blankSet(), matchEnd(0) {}

    // Written out because every Fragment points at the matchedText of its own parser. patText is
    // not taken over, as it has meaning only during a match.
    TextParser(const TextParser& other)
        : newline(other.newline), blankSet(other.blankSet), matchEnd(other.matchEnd)
    {
        uint32_t n = static_cast<uint32_t>(other.matchedText.getCount());
        matchedText.addExtra(n);
        for (uint32_t i = 0; i < n; ++i)
            matchedText.add(other.matchedText[i]);
        uint32_t k = static_cast<uint32_t>(other.fragments.getCount());
        fragments.addExtra(k);
        for (uint32_t i = 0; i < k; ++i)
        {
            Fragment f = other.fragments[i];
            // Without this the copy's captures would read the other parser's text, and dangle once
            // that parser is gone.
            f.text = &matchedText;
            fragments.add(f);
        }
    }
    TextParser& operator=(const TextParser&) = delete;

    // True when the whole text has the pattern's shape (a final '%' lets the rest of the text stand).
    bool operator()(ConstStringT<T> pattern, const ConstStringT<T>& text)
    {
        // The span borrows the characters for this call only; what the captures need is copied to
        // matchedText as it matches.
        _intr::TextSpan<T> source{text.getData(), static_cast<uint32_t>(text.getLength())};
        return match(pattern, source, 0);
    }
    // Takes part in overload resolution only for types that have getConstStr().
    template <class S, class = decltype(std::declval<const S&>().getConstStr())>
    bool operator()(ConstStringT<T> pattern, const S& text)
    {
        return (*this)(pattern, ConstStringT<T>(text.getConstStr()));
    }

    // The highest number reached, not the number of directives that took part: a pattern whose one
    // directive is "%3" gives 3, with captures 1 and 2 empty. Numbers reached only on failed paths
    // count as well.
    [[nodiscard]] uint32_t getCaptureCount() const { return static_cast<uint32_t>(fragments.getCount()); }

    // Capture n (1-based); RangeException when the last match closed no directive numbered n.
    Capture operator[](uint32_t n) const
    {
        uint32_t count = getCaptureCount();
        if (n == 0 || n > count)
        {
            static const char* fn = _intr::memberFunctionName(typeid(TextParser), "operator []");
            throwRangeException<unsigned int>(CORVANE_LOC(fn), n, 1u, count);
        }
        return Capture(*this, n - 1);
    }

    // The capture read as an unsigned decimal number (a leading '+' allowed).
    uint32_t getUnsigned(const Capture& c) const
    {
        ConstStringT<T> t = c.text();
        if constexpr (sizeof(T) == 1)
        {
            return _intr::stringToUnsignedNumber(10, t.getData(), t.getLength());
        }
        else
        {
            // The number conversion reads char, so wide text goes through UTF-8 first.
            AutoArrayT<char, SmallAlloc<256>> utf8;
            _intr::appendWideAsUtf8(utf8, t.getData(), t.getLength());
            // An empty array has no element 0 to take the address of, hence the literal.
            return _intr::stringToUnsignedNumber(10, utf8.getCount() ? &utf8[0] : "", utf8.getCount());
        }
    }

protected:
    // Absolute input position where the last successful match ended.
    [[nodiscard]] uint32_t getMatchEnd() const { return matchEnd; }

    // Src gives the input by absolute position: has(position), at(position), get(position, item) and
    // takeRun(position, stop, limit, out).
    template <class Src> bool match(ConstStringT<T> pattern, Src& src, uint32_t start)
    {
        // Captures handed out earlier lose their text here.
        matchedText.clear();
        fragments.clear();
        // Pat carries only an index and a length, so the pattern's characters must stay in place
        // until the match returns.
        patText = pattern.getData();
        Pat p{0, static_cast<uint32_t>(pattern.getLength())};
        // On failure nothing is tidied up: matchedText and fragments may keep leftovers until the
        // next match or clearMatch(), and matchEnd still holds the end of the last success.
        return matchLoop(src, p, start);
    }

    void clearMatch()
    {
        // matchEnd is left alone, so getMatchEnd() still answers afterwards.
        matchedText.clear();
        fragments.clear();
    }

    // Fields in this order: the captures, the text they refer to, then the configuration.
    AutoArrayT<Fragment, Alloc> fragments;
    // Characters are appended as they match; a failed attempt is cut off the end again, so offsets
    // recorded earlier stay right.
    CharArray matchedText;
    // What a line feed in the pattern stands for. If empty, that line feed matches without
    // consuming anything.
    ConstStringT<T> newline;
    // What a blank in the pattern may skip; an empty set means space and tab.
    ConstStringT<T> blankSet;

private:
    static constexpr uint32_t unlimited = 0xFFFFFFFFu;

    // Read position in the pattern (whose text is patText): small enough to travel in a register.
    struct Pat
    {
        uint32_t index;
        uint32_t length;
        [[nodiscard]] bool more() const { return index < length; }
    };

    // Callers must have checked more(); neither this nor patTake looks at the length.
    [[nodiscard]] T patPeek(const Pat& p) const { return patText[p.index]; }
    T patTake(Pat& p) const { return patText[p.index++]; }
    // Taking a character the pattern does not have: the documented pattern error.
    T patTakeRequired(Pat& p) const
    {
        // A pattern that breaks off is an error in the pattern and raises, whereas text that does
        // not fit only makes the match return false.
        if (p.index >= p.length)
        {
            static const char* fn = patternIteratorName();
            throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(T));
        }
        return patText[p.index++];
    }

    // What one directive carries from its '%' to its close, handed by reference from item to item.
    struct DirectiveState
    {
        // Length of matchedText when the directive opened: a numbered close records the text from
        // here on, an unnumbered one cuts back to here.
        uint32_t textStart;
        // The counts stay in force for later items of the same directive until another "(...)"
        // changes them.
        uint32_t minCount;
        uint32_t maxCount;
        // True until an item was matched. It decides whether a digit or '%' closes the directive
        // or first stands for any text: "%1" is any text, then capture 1, while in "%[a-z]1" the
        // digit only closes.
        bool atStart;
    };

    static const char* patternIteratorName()
    {
        if constexpr (sizeof(T) == 1)
            return "Corvane::ArrayT<char,class Corvane::FlatArray<char const ,class Corvane::ArrayRef<char "
                   "const > > "
                   ">::Iterator::getNext";
        else
            return "Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
                   "Corvane::ArrayRef<wchar_t "
                   "const > > >::Iterator::getNext";
    }
    static const T* newlineText()
    {
        if constexpr (sizeof(T) == 1)
            return "\r\n";
        else
            return L"\r\n";
    }
    static const T* emptyText()
    {
        if constexpr (sizeof(T) == 1)
            return "";
        else
            return L"";
    }

    static bool isDigit(T c) { return c >= T('0') && c <= T('9'); }
    static bool isAlpha(T c) { return (c >= T('A') && c <= T('Z')) || (c >= T('a') && c <= T('z')); }
    // The lower bound is tested before the cast, so the difference is never negative. In base 16,
    // 'F' - 'A' is 5, below 6, and passes; 'G' gives 6 and does not.
    static bool isDigitOfBase(T c, unsigned base)
    {
        if (base <= 10)
            return c >= T('0') && static_cast<unsigned>(c - T('0')) < base;
        if (isDigit(c))
            return true;
        if (c >= T('A') && static_cast<unsigned>(c - T('A')) < base - 10)
            return true;
        return c >= T('a') && static_cast<unsigned>(c - T('a')) < base - 10;
    }
    // Bell, backspace, tab, line feed, carriage return and space; vertical tab and form feed are
    // not among them.
    static bool isWhite8(T c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 32; }
    static bool isBlankTab(T c) { return c == 32 || c == 9; }

    uint32_t textLength() const { return static_cast<uint32_t>(matchedText.getCount()); }
    // Cuts back to a length measured earlier. A text that is already shorter stays as it is, and
    // trunc takes the number of items to drop.
    void cutText(uint32_t length)
    {
        uint32_t n = textLength();
        if (n > length)
            matchedText.trunc(n - length);
    }
    // Points at matchedText even though it is empty, so a fragment never holds a null array.
    Fragment emptyFragment() const { return Fragment{&matchedText, 0, 0}; }

    bool isBlankMember(T c) const
    {
        if (blankSet.getLength() == 0)
            return isBlankTab(c);
        for (std::size_t i = 0; i < blankSet.getLength(); ++i)
            if (blankSet[i] == c)
                return true;
        return false;
    }

    bool succeed(uint32_t in)
    {
        // Reached only where the whole pattern has matched, so failed attempts never move
        // matchEnd.
        matchEnd = in;
        return true;
    }

    // Literal pattern characters, blanks and line ends; a '%' hands over to the directive.
    template <class Src> bool matchLoop(Src& src, Pat p, uint32_t in)
    {
        T x;
        // p and in are copies: a false return leaves the caller's positions untouched, which is
        // what lets it try another way.
        while (p.more())
        {
            T c = patTake(p);
            switch (c)
            {
            // At least one white-space character is needed, then all that follow are taken; none
            // is given back if the rest fails.
            case T(8):
                if (!src.get(in, x) || !isWhite8(x))
                    return false;
                do
                    ++in;
                while (src.get(in, x) && isWhite8(x));
                break;
            // Like the case above, but for spaces and tabs only.
            case T(9):
                if (!src.get(in, x) || !isBlankTab(x))
                    return false;
                do
                    ++in;
                while (src.get(in, x) && isBlankTab(x));
                break;
            // The whole newline sequence must be there: by default a lone line feed in the text
            // does not match.
            case T(10):
                for (std::size_t i = 0; i < newline.getLength(); ++i)
                {
                    if (!src.get(in, x) || x != newline[i])
                        return false;
                    ++in;
                }
                break;
            // Zero or more, so a blank never fails by itself: "a b" matches "ab" as well as "a
            // b".
            case T(32):
                while (src.get(in, x) && isBlankMember(x))
                    ++in;
                break;
            case T('%'):
                // A lone '%' at the end accepts whatever follows: "abc%" matches "abcdef" and
                // leaves matchEnd at 3.
                if (!p.more())
                    return succeed(in);
                if (patPeek(p) == T('%'))
                {
                    // "%%" is one literal percent sign.
                    patTake(p);
                    if (!src.get(in, x) || x != T('%'))
                        return false;
                    ++in;
                    break;
                }
                else
                {
                    // The directive takes over for good: its handlers call matchLoop for the
                    // pattern after it, so this loop does not continue.
                    DirectiveState st{textLength(), 1, unlimited, true};
                    return matchDirective(src, p, in, st);
                }
            default:
                if (!src.get(in, x) || x != c)
                    return false;
                ++in;
                break;
            }
        }
        // Text left over is a failure: "ab" against "abc" stops at position 2.
        if (src.has(in))
            return false;
        return succeed(in);
    }

    // Entered again after each item, so a directive can string several together: "%[A-Z][a-z]1"
    // puts "Abc" into capture 1. A pattern that ends inside a directive, such as "%d", does not
    // match.
    template <class Src> bool matchDirective(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        if (!p.more())
            return false;
        T c = patPeek(p);
        switch (c)
        {
        case T('<'):
            patTake(p);
            return matchGroup(src, p, in);
        // Met when an alternative has matched up to its end; the remaining ones must be jumped
        // over, not matched.
        case T('|'):
            patTake(p);
            return leaveGroup(src, p, in);
        case T('>'):
            patTake(p);
            return matchLoop(src, p, in);
        case T('['):
            patTake(p);
            st.atStart = false;
            return matchSet(src, p, in, st);
        case T('('):
            // atStart is kept on purpose of the syntax: "%(3)1" still means any text, now with a
            // minimum of 3. parseCount returns 0 only when the pattern ends right after the '('.
            patTake(p);
            if (parseCount(p, st) == 0)
                return false;
            return matchDirective(src, p, in, st);
        case T('*'):
            patTake(p);
            st.atStart = false;
            return matchAnyText(src, p, in, st);
        case T('\''):
        case T('q'):
            patTake(p);
            st.atStart = false;
            return matchQuoted(src, p, in, st);
        case T('%'):
            // Happens only after a count, as in "%(2)%", since matchLoop takes "%%" itself. The
            // '%' is not consumed here; the any-text comes back to it with atStart false and
            // closes on it.
            if (st.atStart)
            {
                st.atStart = false;
                return matchAnyText(src, p, in, st);
            }
            patTake(p);
            // Closed without a number: the text had to match but is not kept.
            cutText(st.textStart);
            return matchLoop(src, p, in);
        default:
            if (isDigit(c))
            {
                // The digit stays in the pattern for the same reason as the '%' above.
                if (st.atStart)
                {
                    st.atStart = false;
                    return matchAnyText(src, p, in, st);
                }
                return closeWithNumber(src, p, in, st);
            }
            patTake(p);
            st.atStart = false;
            return matchLetter(c, src, p, in, st);
        }
    }

    uint32_t readCaptureNumber(Pat& p) const
    {
        // A '%' after the digits belongs to the number and lets a literal digit follow: "%1%5" is
        // capture 1 and then a '5', while "%15" is capture 15. Two directives side by side are
        // therefore written "%1%%2".
        uint32_t n = 0;
        while (p.more() && isDigit(patPeek(p)))
            n = n * 10 + static_cast<uint32_t>(patTake(p) - T('0'));
        if (p.more() && patPeek(p) == T('%'))
            patTake(p);
        return n;
    }

    // Gaps are filled with empty captures and the array never shrinks, so fragments[n - 1] exists
    // afterwards for n of 1 or more.
    void ensureFragments(uint32_t n)
    {
        uint32_t have = getCaptureCount();
        if (have >= n)
            return;
        fragments.addExtra(n - have);
        for (; have < n; ++have)
            fragments.add(emptyFragment());
    }

    template <class Src> bool closeWithNumber(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        uint32_t n = readCaptureNumber(p);
        if (n == 0)
        {
            // Number 0 works like a close without a number: nothing is recorded.
            cutText(st.textStart);
            return matchLoop(src, p, in);
        }
        ensureFragments(n);
        // A failing rest gives the capture back what it held: empty, or the text an earlier directive of
        // the same number recorded on the path that is still alive.
        const Fragment previous = fragments[n - 1];
        // Recorded before the rest is tried, because success returns straight out through all
        // callers. With textStart 3 and 8 characters held, the capture is offset 3, length 5.
        fragments[n - 1] = Fragment{&matchedText, st.textStart, textLength() - st.textStart};
        if (matchLoop(src, p, in))
            return true;
        fragments[n - 1] = previous;
        return false;
    }

    // Count "(min,max)" or a one-character shorthand; returns the pattern characters read.
    uint32_t parseCount(Pat& p, DirectiveState& st) const
    {
        // Index 0 is the minimum and 1 the maximum; written tells which of them the pattern gave.
        // "(2,5)" sets both, "(3)" leaves the maximum and "(,5)" the minimum as they were.
        uint32_t value[2] = {0, 0};
        bool written[2] = {false, false};
        int cursor = 0;
        uint32_t read = 0;
        while (p.more())
        {
            T c = patTake(p);
            ++read;
            if (c == T(')'))
                break;
            if (c == T(','))
            {
                cursor = 1;
            }
            else if (isDigit(c))
            {
                // Digits win over the shorthand: "(3)" is a minimum of 3.
                value[cursor] = value[cursor] * 10 + static_cast<uint32_t>(c - T('0'));
                written[cursor] = true;
            }
            else if (c == T('*') && cursor == 1)
            {
                value[1] = unlimited;
                written[1] = true;
            }
            else if (cursor == 0 && value[0] == 0 && p.more() && patPeek(p) == T(')'))
            {
                // The character right before ')' names the counts, so "(+)" is one or more. A
                // minimum already read, as in "(2+)", rules this out. Characters that fit no
                // branch, like the blank in "(2, 5)", are passed over.
                patTake(p);
                ++read;
                switch (c)
                {
                case T('*'):
                    st.minCount = 0, st.maxCount = unlimited;
                    break;
                case T('+'):
                    st.minCount = 1, st.maxCount = unlimited;
                    break;
                case T('?'):
                    st.minCount = 0, st.maxCount = 1;
                    break;
                case T('.'):
                    st.minCount = 1, st.maxCount = 1;
                    break;
                // Any other character sets both counts to 0, so a set, for instance, takes
                // nothing.
                default:
                    st.minCount = 0, st.maxCount = 0;
                    break;
                }
                return read;
            }
        }
        if (written[0])
            st.minCount = value[0];
        if (written[1])
            st.maxCount = value[1];
        return read;
    }

    // The rest of the directive on copies of both positions; text appended by a failure is cut back.
    template <class Src> bool tryMatch(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        uint32_t length = textLength();
        if (matchDirective(src, p, in, st))
            return true;
        cutText(length);
        return false;
    }

    // A character the continuation of an any-text needs first, when the directive closes right at p
    // and a literal follows. Lets the lazy loop skip attempts that could only fail at that character.
    bool requiredNext(Pat p, T& required, uint32_t& captureNumber) const
    {
        // A false result only means that every length has to be tried. "%1;" gives ';' and capture
        // number 1. p is a copy, so looking ahead does not move the caller.
        captureNumber = 0;
        if (!p.more())
            return false;
        if (patPeek(p) == T('%'))
        {
            patTake(p);
        }
        else if (isDigit(patPeek(p)))
        {
            captureNumber = readCaptureNumber(p);
        }
        else
        {
            // Another item follows in the same directive, and what it may start with is not worked
            // out here.
            return false;
        }
        // The pattern ends with this directive, so the end of the text is needed rather than a
        // character.
        if (!p.more())
            return false;
        T c = patTake(p);
        switch (c)
        {
        // These match a choice of characters, and a blank may match none, so there is no single
        // one to wait for.
        case T(8):
        case T(9):
        case T(32):
            return false;
        case T(10):
            // An empty newline matches nothing and so requires nothing.
            if (newline.getLength() == 0)
                return false;
            required = newline[0];
            return true;
        case T('%'):
            // Only "%%" is a literal; a further directive or a final '%' names no character.
            if (!p.more() || patPeek(p) != T('%'))
                return false;
            required = T('%');
            return true;
        default:
            required = c;
            return true;
        }
    }

    // Lazy: the directive closes at the first length for which the rest matches, else one more
    // character is taken. "%1;%2" against "a;b;c" gives "a" and "b;c".
    template <class Src> bool matchAnyText(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        T required{};
        uint32_t number = 0;
        bool filtered = requiredNext(p, required, number);
        uint32_t n = 0;
        while (src.has(in))
        {
            if (n >= st.minCount)
            {
                if (!filtered)
                {
                    if (tryMatch(src, p, in, st))
                        return true;
                }
                else
                {
                    if (number != 0)
                    {
                        // What any attempt records first, the skipped ones included. Where that can raise
                        // (a fixed capture array), it does so with the current item read, as the attempt
                        // would.
                        if (number > fragments.getCapacity())
                            (void)src.at(in);
                        ensureFragments(number);
                    }
                    if (n < st.maxCount)
                    {
                        // Every attempt before the next required character fails the same way: take the run.
                        const uint32_t k = src.takeRun(in, required, st.maxCount - n, matchedText);
                        // takeRun has already moved in and appended the characters; only the count
                        // is left to update.
                        n += k;
                        // The run reached the end of the input, so there is no item for at()
                        // below; the last attempt after the loop decides.
                        if (k != 0 && !src.has(in))
                            break;
                    }
                    if (src.at(in) == required)
                    {
                        // The directive closes right here: with a capture number, straight to the closing.
                        const uint32_t length = textLength();
                        if (number != 0 ? closeWithNumber(src, p, in, st) : matchDirective(src, p, in, st))
                            return true;
                        cutText(length);
                    }
                }
            }
            // No more may be taken and the rest did not match at this length.
            if (n >= st.maxCount)
                return false;
            matchedText.add(src.at(in++));
            ++n;
        }
        // The input is used up: one last attempt with everything taken. This is how a final "%1"
        // gets the whole remaining text.
        return matchDirective(src, p, in, st);
    }

    struct CharSet
    {
        // Points into the pattern itself, with ranges such as a-z still in written form.
        const T* members;
        uint32_t count;
        bool lazy;
        bool negated;
    };

    // For "a-z_" and '_', the range a to z is tested first and fails, i moves on by 3, and the
    // single '_' matches. Ranges use Compare's order, single members plain equality.
    static bool isMember(const CharSet& s, T c)
    {
        uint32_t i = 0;
        while (i < s.count)
        {
            T e = s.members[i];
            if (i + 1 < s.count && s.members[i + 1] == T('-'))
            {
                if (i + 2 < s.count)
                {
                    T hi = s.members[i + 2];
                    if (Compare::compare(e, c) <= 0 && Compare::compare(c, hi) <= 0)
                        return true;
                    i += 3;
                    continue;
                }
                // A '-' with nothing after it is an ordinary member: "a-" holds 'a' and '-'.
                return c == e || c == T('-');
            }
            if (c == e)
                return true;
            ++i;
        }
        return false;
    }

    // Expects p just after '[' with at least one character left. The marks count only in the order
    // '*', '^', '\', so "[*^a-z]" is lazy and negated.
    CharSet readSet(Pat& p) const
    {
        CharSet s{nullptr, 0, false, false};
        if (patPeek(p) == T('*'))
        {
            patTake(p);
            s.lazy = true;
            // Called at the pattern's end only to raise the pattern error.
            if (!p.more())
                patTakeRequired(p);
        }
        if (patPeek(p) == T('^'))
        {
            patTake(p);
            s.negated = true;
            if (!p.more())
                patTakeRequired(p);
        }
        // The backslash makes the next character a plain first member, so a set can begin with '*'
        // or '^'.
        if (patPeek(p) == T('\\'))
        {
            patTake(p);
            if (!p.more())
                patTakeRequired(p);
        }
        s.members = patText + p.index;
        // Taking it untested lets ']' be a member when it comes first: "[]a]" holds ']' and 'a'.
        patTake(p); // the first member, whatever it is
        while (p.more() && patPeek(p) != T(']'))
            patTake(p);
        s.count = static_cast<uint32_t>(patText + p.index - s.members);
        if (p.more())
            patTake(p);
        return s;
    }

    // A plain set takes all it can and gives nothing back: "%[a-z]1z" fails on "abz" because the
    // set takes the 'z' too. The lazy "%[*a-z]1z" tries the rest after each character and captures
    // "ab".
    template <class Src> bool matchSet(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        if (!p.more())
            return false;
        CharSet s = readSet(p);
        // Counts apply to this set alone, so they are measured from here and not from
        // st.textStart, which includes earlier items.
        uint32_t start = textLength();
        // With a minimum of 0 a lazy set first tries to take nothing.
        if (s.lazy && st.minCount == 0 && tryMatch(src, p, in, st))
            return true;
        while (src.has(in) && textLength() - start < st.maxCount)
        {
            T c = src.at(in);
            // Stops at a non-member of a plain set or at a member of a negated one.
            if (isMember(s, c) == s.negated)
                break;
            matchedText.add(src.at(in++));
            if (s.lazy && textLength() - start >= st.minCount && tryMatch(src, p, in, st))
                return true;
        }
        if (textLength() - start < st.minCount)
            return false;
        return matchDirective(src, p, in, st);
    }

    // The pattern gives the quote character and then the escape character; the quotes are not
    // captured and the counts in st play no part. With '"' for both, the text "a""b" in its outer
    // quotes yields a"b.
    template <class Src> bool matchQuoted(Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        T q = patTakeRequired(p);
        T e = patTakeRequired(p);
        if (!src.has(in) || src.at(in) != q)
            return false;
        ++in;
        while (src.has(in))
        {
            T c = src.at(in++);
            if (c == e)
            {
                // The escape character before a quote stands for the quote itself, whether it is a
                // doubled quote or a different character.
                if (src.has(in) && src.at(in) == q)
                {
                    ++in;
                    matchedText.add(q);
                    continue;
                }
                // When both characters are the same, one that is not doubled is the closing quote.
                if (e == q)
                    break;
                if (!src.has(in))
                    return false; // the text ends on its escape character
                // After a different escape character the next item is kept as it is, without
                // translation: \n gives the letter n.
                matchedText.add(src.at(in++));
                continue;
            }
            if (c == q)
                break;
            matchedText.add(c);
        }
        return matchDirective(src, p, in, st);
    }

    // A run of digits of the base after an optional sign; limit counts every character taken.
    template <class Src>
    bool matchInteger(Src& src, uint32_t& in, uint32_t& limit, bool isSigned, unsigned base)
    {
        // in and limit are references so that matchFloat can go on where the digits stop. With a
        // limit of 3, "-1234" gives "-12", the sign being counted.
        if (limit == 0 || !src.has(in))
            return false;
        T c = src.at(in);
        if (c == T('+') || c == T('-'))
        {
            // An unsigned number refuses '+' as well as '-'.
            if (!isSigned)
                return false;
            matchedText.add(src.at(in++));
            --limit;
        }
        // A sign alone is no number. It may remain in matchedText after the failure; an enclosing
        // tryMatch cuts it off.
        if (limit == 0 || !src.has(in) || !isDigitOfBase(src.at(in), base))
            return false;
        matchedText.add(src.at(in++));
        --limit;
        while (limit > 0 && src.has(in) && isDigitOfBase(src.at(in), base))
        {
            matchedText.add(src.at(in++));
            --limit;
        }
        return true;
    }

    // One limit covers all parts. "12.5e-3" is read as 12, the point, 5, the e and -3.
    template <class Src> bool matchFloat(Src& src, uint32_t& in, uint32_t limit)
    {
        if (!matchInteger(src, in, limit, true, 10))
            return false;
        if (limit == 0 || !src.has(in))
            return true;
        if (src.at(in) == T('.'))
        {
            matchedText.add(src.at(in++));
            // A point must be followed by a digit. There is no falling back to the whole part, so
            // "12." fails, and so does "1.5" with a limit of 2.
            if (--limit == 0 || !src.has(in))
                return false;
            // Unsigned, since a sign may stand before the whole part and the exponent but not
            // after the point.
            if (!matchInteger(src, in, limit, false, 10))
                return false;
            if (limit == 0 || !src.has(in))
                return true;
        }
        if (src.at(in) == T('e') || src.at(in) == T('E'))
        {
            matchedText.add(src.at(in++));
            if (--limit == 0 || !src.has(in))
                return false;
            if (!matchInteger(src, in, limit, true, 10))
                return false;
        }
        return true;
    }

    template <class Src> bool matchIdentifier(Src& src, uint32_t& in, uint32_t limit)
    {
        if (limit == 0 || !src.has(in))
            return false;
        T c = src.at(in);
        // A digit may follow but not lead: "_a1" fits, "1a" does not.
        if (!isAlpha(c) && c != T('_'))
            return false;
        matchedText.add(src.at(in++));
        --limit;
        while (limit > 0 && src.has(in) &&
               (isAlpha(src.at(in)) || isDigit(src.at(in)) || src.at(in) == T('_')))
        {
            matchedText.add(src.at(in++));
            --limit;
        }
        return true;
    }

    template <class Src> bool matchLetter(T letter, Src& src, Pat p, uint32_t in, DirectiveState& st)
    {
        uint32_t start = textLength();
        // A copy to count down, so st.maxCount stays whole for the items that follow.
        uint32_t limit = st.maxCount;
        bool ok;
        switch (letter)
        {
        case T('d'):
            ok = matchInteger(src, in, limit, true, 10);
            break;
        case T('u'):
            ok = matchInteger(src, in, limit, false, 10);
            break;
        case T('o'):
            ok = matchInteger(src, in, limit, true, 8);
            break;
        // No "0x" prefix is known: of "0x1F" only the "0" is taken.
        case T('x'):
            ok = matchInteger(src, in, limit, true, 16);
            break;
        case T('f'):
            ok = matchFloat(src, in, limit);
            break;
        case T('i'):
            ok = matchIdentifier(src, in, limit);
            break;
        default:
            return false; // no extension letters
        }
        // The matchers above keep to the maximum through limit; the minimum is checked here, so
        // "%(3)d1" turns down "12".
        if (!ok || textLength() - start < st.minCount)
            return false;
        return matchDirective(src, p, in, st);
    }

    // Each alternative (and then the path past the group) starts where the group began.
    template <class Src> bool matchGroup(Src& src, Pat p, uint32_t in)
    {
        for (;;)
        {
            // Tries the alternative together with everything after the group, so a failure further
            // on still leads to the next one: "%<a%|ab%>c" matches "abc" through "ab". Characters
            // left by a failed alternative lie before the start of the next directive and enter
            // none of its captures.
            if (matchLoop(src, p, in))
                return true;
            // No alternative is left and p is now past "%>": the group may be missing altogether,
            // so "%<a%>b" also matches "b".
            if (!skipToAlternative(p))
                return matchLoop(src, p, in);
        }
    }

    template <class Src> bool leaveGroup(Src& src, Pat p, uint32_t in)
    {
        // Each true result stops after a "%|"; the final false one leaves p behind the group's
        // "%>".
        while (skipToAlternative(p))
        {
        }
        return matchLoop(src, p, in);
    }

    // Passes over pattern text up to the next "%|" of this group (true) or its "%>" or the end (false).
    bool skipToAlternative(Pat& p) const
    {
        while (p.more())
        {
            if (patTake(p) != T('%'))
                continue;
            if (!p.more())
                return false;
            T c = patPeek(p);
            if (c == T('%'))
            {
                patTake(p);
            }
            else if (c == T('|'))
            {
                patTake(p);
                return true;
            }
            else if (c == T('>'))
            {
                patTake(p);
                return false;
            }
            else if (c == T('<'))
            {
                // A nested group is run through to its own "%>", so its "%|" is not taken for one
                // of the outer group.
                patTake(p);
                while (skipToAlternative(p))
                {
                }
            }
            else
            {
                // The directive is skipped as a unit because a set or quote in it may contain '%',
                // as in "%[%|]1".
                skipDirective(p);
            }
        }
        return false;
    }

    void skipDirective(Pat& p) const
    {
        // Follows the syntax that matchDirective reads; a new item with arguments has to be added
        // in both places.
        while (p.more())
        {
            T c = patTake(p);
            if (c == T('%'))
                return;
            if (c == T('\'') || c == T('q'))
            {
                // The quote and escape characters, either of which may be a '%'.
                if (p.more())
                    patTake(p);
                if (p.more())
                    patTake(p);
            }
            else if (c == T('('))
            {
                while (p.more() && patTake(p) != T(')'))
                {
                }
            }
            else if (c == T('['))
            {
                skipSet(p);
            }
            else if (isDigit(c))
            {
                // Same rule as readCaptureNumber, including the '%' that may end the number.
                while (p.more() && isDigit(patPeek(p)))
                    patTake(p);
                if (p.more() && patPeek(p) == T('%'))
                    patTake(p);
                return;
            }
        }
    }

    void skipSet(Pat& p) const
    {
        // Same order of marks as readSet, and the first member is again taken untested, so both
        // agree on where the set ends.
        if (p.more() && patPeek(p) == T('*'))
            patTake(p);
        if (p.more() && patPeek(p) == T('^'))
            patTake(p);
        if (p.more() && patPeek(p) == T('\\'))
            patTake(p);
        if (p.more())
            patTake(p);
        while (p.more() && patTake(p) != T(']'))
        {
        }
    }

    // Changed by a successful match only; a failed one leaves the earlier value.
    uint32_t matchEnd;
    const T* patText = nullptr; // the pattern of the match in progress
};

} // namespace Corvane
