#include "framework/platform/LogObject.h"

#include <cstring>
#include <cwchar>

#include "framework/platform/LogFormatter.h"

namespace Corvane
{

LogObject::LogObject(const CodeLocation& site) : location(site), formatter(LogFormatter::getInstance())
{
    if (formatter != nullptr)
        formatter->depth += depthStep;
}

LogObject::~LogObject()
{
    // The slot may have been released since construction, so this is checked before the stored
    // pointer is used.
    if (formatter != nullptr && !ThreadObj<LogFormatter, StdFactory>::isReleased())
        formatter->depth -= depthStep;
}

std::size_t LogObject::length(const char* text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

bool LogObject::admits(std::int32_t level)
{
    if (formatter == nullptr || ThreadObj<LogFormatter, StdFactory>::isReleased())
        return false;
    // The depth already includes this object's own step.
    if (!formatter->outputGetter().isEnabled(level, formatter->depth))
        return false;
    formatter->location = location;
    formatter->level = level;
    return true;
}

LogObject::Feed LogObject::feed(std::int32_t level, const char* pattern, std::size_t len)
{
    if (!admits(level))
        return Feed(nullFormatter.setPattern(pattern, len));
    return Feed(static_cast<ExceptionMsg*>(formatter)->setPattern(pattern, len));
}

LogObject::Feed LogObject::debug(const wchar_t* pattern, std::size_t len)
{
    if (!admits(7))
        return Feed(nullFormatter.setPattern(pattern, len));
    return Feed(static_cast<ExceptionMsg*>(formatter)->setPattern(pattern, len));
}

LogObject::Feed LogObject::debug(const wchar_t* pattern)
{
    return debug(pattern, pattern != nullptr ? std::wcslen(pattern) : 0);
}

} // namespace Corvane
