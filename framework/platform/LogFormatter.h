// The per-thread log record builder: a message builder whose flush renders the record and hands it to the
// log output with the level, the nesting depth, the thread's name and the site. Each thread owns its own
// (ThreadObj<LogFormatter,StdFactory>), so composing a record takes no lock.
#pragma once

#include <cstdint>

#include "framework/core/CodeLocation.h"
#include "framework/core/ExceptionMsgImpl.h"
#include "framework/core/String.h"
#include "framework/platform/ILogOutput.h"
#include "framework/platform/ThreadObj.h"

namespace Corvane
{

class LogFormatter : public ExceptionMsgImpl<256>
{
public:
    // Takes the output getter from the provider hook (the default getter when it is empty).
    LogFormatter();
    ~LogFormatter() override;

    // Renders the record into the emptied line buffer and writes it through the output.
    ExceptionMsg& flush() override;

    // The calling thread's formatter (null once the slot has been released at exit).
    static LogFormatter* getInstance();

    // "main" for the master thread (or before any framework thread exists), else the system thread id in
    // base 36.
    const String& getThreadName();

    ILogOutput::Getter outputGetter;
    std::int32_t level = 0;
    std::uint32_t depth = 0;
    String threadName;
    CodeLocation location{"", 0, ""};
};

} // namespace Corvane
