/*
 * Sends text to a standard stream in the form its receiver needs. writeStdText tells a console
 * from a file or pipe by whether GetConsoleMode succeeds, and both ways convert line ends before
 * writing. Each then loops until everything is out, giving up quietly at the first failure.
 */
#include "tools/knowpath/StdText.h"

#include <algorithm>
#include <string>

#include "tools/knowpath/Utf8Text.h"

namespace TrmTools
{

namespace
{

std::wstring withCrLf(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Looks back in the input, not the output: "a\nb\r\n" becomes "a\r\nb\r\n", with the
        // existing pair unchanged.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            out += L'\r';
        out += text[i];
    }
    return out;
}

} // namespace

std::string encodeForCodePage(std::wstring_view text, UINT codePage)
{
    return wideToCodePage(withCrLf(text), codePage);
}

void writeStdText(DWORD stream, std::wstring_view text)
{
    const HANDLE handle = GetStdHandle(stream);
    // A process can run without this stream; the text is then dropped.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
    {
        const std::wstring lines = withCrLf(text);
        std::size_t done = 0;
        while (done < lines.size())
        {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(lines.size() - done, 16384));
            // A call that succeeds but writes nothing must also stop the loop, or it would never
            // end.
            if (!WriteConsoleW(handle, lines.data() + done, chunk, &written, nullptr) || written == 0)
                return;
            done += written;
        }
        return;
    }
    // Without a console this is 0, the ANSI code page, which is also what cmd decodes with then.
    const std::string bytes = encodeForCodePage(text, GetConsoleOutputCP());
    std::size_t done = 0;
    while (done < bytes.size())
    {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0)
            return;
        // A pipe may take only part of the bytes, so the next call starts after those accepted.
        done += written;
    }
}

void writeError(std::wstring_view message)
{
    writeStdText(STD_ERROR_HANDLE, L"Error: " + std::wstring(message));
}

} // namespace TrmTools
