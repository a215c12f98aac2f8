#include "framework/platform/LogFormatter.h"

#include <windows.h>

#include <exception>

#include "framework/core/AutoArrayT.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/TextFormat.h"
#include "framework/platform/Thread.h"

namespace Corvane
{

namespace
{

// The formatter's slot exists from start-up on, so threads started later have room for it.
const std::uint32_t formatterSlotAtStartUp = ThreadObj<LogFormatter, StdFactory>::prepare();

bool isMasterThread()
{
    // Raises the thread queries' errors for a foreign thread once the master exists.
    Thread& self = Thread::current();
    return self.getThreadId() == Thread::getMasterThreadId();
}

} // namespace

LogFormatter::LogFormatter() : outputGetter(getLogOutputProvider()) {}

LogFormatter::~LogFormatter() = default;

LogFormatter* LogFormatter::getInstance()
{
    return ThreadObj<LogFormatter, StdFactory>::getInstance();
}

const String& LogFormatter::getThreadName()
{
    if (!threadName.isEmpty())
        return threadName;
    if (!Thread::isMultiThreaded() || isMasterThread())
    {
        threadName = String(L"main");
        return threadName;
    }
    TextFormat<wchar_t, StaticAlloc<256>> idFormat;
    idFormat.setPatternChar("%1");
    idFormat.setRadix(36);
    idFormat.setArgUnsigned(static_cast<std::uint32_t>(GetCurrentThreadId()));
    AutoArrayT<wchar_t, StaticAlloc<256>> text;
    AutoArrayT<wchar_t, StaticAlloc<256>>::WriteIter out(text, 256);
    idFormat.render(out);
    threadName = String(text.getData(), text.getCount());
    return threadName;
}

ExceptionMsg& LogFormatter::flush()
{
    try
    {
        clearText();
        ExceptionMsgImpl<256>::flush();
        ILogOutput& output = outputGetter();
        const String& name = getThreadName();
        output.writeRecord(name.getConstStr(), level, depth, getView(), &location);
    }
    catch (...)
    {
        // A record written while another error unwinds is dropped rather than raising a second error.
        if (std::uncaught_exceptions() == 0)
            throw;
    }
    return *this;
}

} // namespace Corvane
