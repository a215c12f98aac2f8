#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

String messageLine(const String& message)
{
    const wchar_t* text = message.getData();
    std::size_t length = message.getLength();
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    return length == message.getLength() ? message : String(text, length);
}

} // namespace TrmSetup
