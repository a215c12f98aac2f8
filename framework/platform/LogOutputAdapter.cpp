/*
 * Turns one log record into a line and has the derived class write it. The level filter and the
 * hiding of URL credentials run before the lock is taken; the line formatter is shared, so filling
 * it and writing the line happen under the lock.
 */
#include "framework/platform/LogOutputAdapter.h"

#include <windows.h>

#include "framework/core/String.h"
#include "framework/platform/LLMutex.h"
#include "framework/platform/UrlCredentials.h"

namespace Corvane
{

wchar_t logLevelLetter(std::int32_t level)
{
    // Level 1 gives F and level 7 gives D.
    static const wchar_t letters[] = L"FEWNPID";
    return level >= 1 && level <= 7 ? letters[level - 1] : L'?';
}

template <class Mutex> LogOutputAdapter<Mutex>::LogOutputAdapter()
{
    // The greatest possible depth, so each level admits every depth until setLevel lowers it.
    for (std::uint32_t& threshold : thresholds)
        threshold = 0xFFFFFFFFu;
}

template <class Mutex>
void LogOutputAdapter<Mutex>::writeRecord(ConstStringT<wchar_t> threadName, std::int32_t level,
                                          std::uint32_t depth, ConstStringT<wchar_t> text,
                                          const CodeLocation* location)
{
    if (!isEnabled(level, depth))
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const wchar_t letter = logLevelLetter(level);
    String hidden;
    if (hasUrlCredentials(text))
    {
        hidden = hideUrlCredentials(text);
        text = hidden.getConstStr();
    }
    const CodeLocation none{};
    const CodeLocation& site = location != nullptr ? *location : none;

    lock.lock();
    try
    {
        // The order must match the numbers in linePattern. The function is argument 11, which the
        // pattern does not show, but it keeps the file and line at 12 and 13.
        lineFormat.setPatternChar(linePattern);
        lineFormat.setArgUnsigned(now.wYear);
        lineFormat.setArgUnsigned(now.wMonth);
        lineFormat.setArgUnsigned(now.wDay);
        lineFormat.setArgUnsigned(now.wHour);
        lineFormat.setArgUnsigned(now.wMinute);
        lineFormat.setArgUnsigned(now.wSecond);
        lineFormat.setArg(ConstStringT<wchar_t>(&letter, 1));
        lineFormat.setArgUnsigned(depth);
        lineFormat.setArg(threadName);
        lineFormat.setArg(text);
        lineFormat.setArgChar(site.function != nullptr ? site.function : "");
        lineFormat.setArgChar(site.file != nullptr ? site.file : "");
        lineFormat.setArgSigned(site.line);
        writeLine();
    }
    catch (...)
    {
        // Without this an error from writeLine would leave the mutex held.
        lock.unlock();
        throw;
    }
    lock.unlock();
}

// The member bodies are in this file, so a further mutex type needs its own instantiation here.
template class LogOutputAdapter<LLMutex>;

} // namespace Corvane
