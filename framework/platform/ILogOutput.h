// Where log records go: an output filters records by level and nesting depth and writes them. The
// output-provider hook chooses the output of formatters built afterwards; the default is the shared
// StdLogOutput.
#pragma once

#include <cstdint>

#include "framework/core/CodeLocation.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/IInterface.h"

namespace Corvane
{

// Record levels; the output shows them as the letters F E W N P I D.
enum LogLevel : std::int32_t
{
    logFatal = 1,
    logError = 2,
    logWarning = 3,
    logNote = 4,
    logProgress = 5,
    logInfo = 6,
    logDebug = 7,
};

// 'F', 'E', ... for levels 1 to 7, '?' for any other value.
wchar_t logLevelLetter(std::int32_t level);

class ILogOutput : public IInterface
{
public:
    using Getter = ILogOutput& (*)();

    virtual void writeRecord(ConstStringT<wchar_t> threadName, std::int32_t level, std::uint32_t depth,
                             ConstStringT<wchar_t> text, const CodeLocation* location) = 0;
    virtual ConstStringT<wchar_t> filterText(ConstStringT<wchar_t> text) = 0;
    // True when the threshold of the level admits the depth.
    virtual bool isEnabled(std::int32_t level, std::uint32_t depth) = 0;
    // Threshold N admits records made at depth 1 to N; 0 silences the level.
    virtual void setLevel(std::int32_t level, std::uint32_t threshold) = 0;
    // Sets the global provider hook (null restores the default); it reaches formatters built afterwards.
    virtual void setProvider(Getter getter) = 0;
    // The hook, or the default getter when the hook is empty.
    virtual Getter getProvider() = 0;
};

// The global hook behind setProvider/getProvider.
void setLogOutputProvider(ILogOutput::Getter getter);
ILogOutput::Getter getLogOutputProvider();
// The default getter: the shared StdLogOutput, made on first use; once it has been destroyed at exit, an
// output that admits nothing (records made that late are dropped).
ILogOutput& getDefaultLogOutput();

} // namespace Corvane
