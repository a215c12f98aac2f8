#include "framework/platform/UrlCredentials.h"

#include "framework/core/AutoArrayT.h"

namespace Corvane
{

namespace
{

bool isSchemeChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' ||
           c == L'-' || c == L'.';
}

bool isLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// The authority ends at the first of these; an '@' before it closes the user-info.
bool endsAuthority(wchar_t c)
{
    return c == L'/' || c == L'\\' || c == L'?' || c == L'#' || c == L' ' || c == L'\t' || c == L'\r' ||
           c == L'\n' || c == L'"' || c == L'\'' || c == L'<' || c == L'>';
}

// Finds the next "scheme://userinfo@" from pos: sets the user-info range [begin, end) (end at the last '@').
bool findUserInfo(const wchar_t* text, std::size_t length, std::size_t& pos, std::size_t& begin,
                  std::size_t& end)
{
    for (std::size_t i = pos; i + 3 <= length; ++i)
    {
        if (text[i] != L':' || text[i + 1] != L'/' || text[i + 2] != L'/')
            continue;
        std::size_t s = i;
        while (s > 0 && isSchemeChar(text[s - 1]))
            --s;
        while (s < i && !isLetter(text[s]))
            ++s;
        if (s == i)
            continue;
        const std::size_t authority = i + 3;
        std::size_t at = length;
        std::size_t j = authority;
        for (; j < length && !endsAuthority(text[j]); ++j)
            if (text[j] == L'@')
                at = j;
        if (at != length)
        {
            begin = authority;
            end = at;
            pos = at + 1;
            return true;
        }
        i = j > i ? j - 1 : i;
    }
    return false;
}

} // namespace

bool hasUrlCredentials(ConstStringT<wchar_t> text)
{
    std::size_t pos = 0, begin = 0, end = 0;
    return text.getData() != nullptr && findUserInfo(text.getData(), text.getLength(), pos, begin, end);
}

String hideUrlCredentials(ConstStringT<wchar_t> text)
{
    const wchar_t* data = text.getData();
    const std::size_t length = text.getLength();
    if (data == nullptr)
        return String();
    AutoArrayT<wchar_t> out;
    std::size_t copied = 0, pos = 0, begin = 0, end = 0;
    while (findUserInfo(data, length, pos, begin, end))
    {
        out.append(data + copied, begin - copied);
        out.append(L"***", 3);
        copied = end;
    }
    if (copied == 0)
        return String(data, length);
    out.append(data + copied, length - copied);
    return String(out.getData(), out.getCount());
}

} // namespace Corvane
