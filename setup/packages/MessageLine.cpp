/*
 * Copies a message in one pass and holds back the blank for a run of line breaks until further
 * text arrives.
 */
#include "setup/packages/MessageLine.h"

#include "framework/core/AutoArrayT.h"

using namespace Corvane;

namespace TrmSetup
{

String messageLine(const String& message)
{
    const wchar_t* text = message.getData();
    const std::size_t length = message.getLength();
    AutoArrayT<wchar_t> line;
    line.addExtra(length);
    bool afterBreak = false;
    for (std::size_t i = 0; i < length; ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n')
        {
            // Blanks already copied before the break are taken back; those not next to a break
            // stay.
            while (!line.isEmpty() && line[line.getCount() - 1] == L' ')
                line.trunc(1);
            afterBreak = true;
            continue;
        }
        if (afterBreak)
        {
            // The flag stays set here, so "a \r\n  b" is gathered as "a b".
            if (c == L' ')
                continue;
            // A break before any text adds no blank.
            if (!line.isEmpty())
                line.add(L' ');
            afterBreak = false;
        }
        line.add(c);
    }
    if (afterBreak)
        while (!line.isEmpty() && line[line.getCount() - 1] == L' ')
            line.trunc(1);
    return line.getCount() == length ? message : String(line.getData(), line.getCount());
}

} // namespace TrmSetup
