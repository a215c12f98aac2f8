// The usual log output: per-level depth thresholds and the line layout; a derived class writes the line.
// Each record is rendered and written under the lock.
#pragma once

#include <cstdint>

#include "framework/core/StdAlloc.h"
#include "framework/core/TextFormat.h"
#include "framework/platform/ILogOutput.h"

namespace Corvane
{

template <class Mutex> class LogOutputAdapter : public ILogOutput
{
public:
    LogOutputAdapter();

    // Stamps the local time, the letter, the depth and the thread name; URL credentials in the text are
    // hidden. Nothing happens when the level does not admit the depth.
    void writeRecord(ConstStringT<wchar_t> threadName, std::int32_t level, std::uint32_t depth,
                     ConstStringT<wchar_t> text, const CodeLocation* location) override;
    ConstStringT<wchar_t> filterText(ConstStringT<wchar_t> text) override { return text; }
    bool isEnabled(std::int32_t level, std::uint32_t depth) override
    {
        return thresholds[static_cast<std::uint32_t>(level) & 7] >= depth;
    }
    void setLevel(std::int32_t level, std::uint32_t threshold) override
    {
        thresholds[static_cast<std::uint32_t>(level) & 7] = threshold;
    }
    void setProvider(Getter getter) override { setLogOutputProvider(getter); }
    Getter getProvider() override { return getLogOutputProvider(); }

    // The line layout.
    static constexpr const char* linePattern =
        "%{04}1/%{02}2/%{02}3 %{02}4:%{02}5:%{02}6 %7%%{03}8: [%9] %10 (%12:%13)";

protected:
    // Writes the line set up in the line formatter (called under the lock).
    virtual void writeLine() = 0;

    Mutex lock;
    std::uint32_t thresholds[8];
    TextFormat<wchar_t, StdAlloc> lineFormat;
};

} // namespace Corvane
