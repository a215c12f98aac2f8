// ReportState_t: the progress monitor of option p. While it exists it is the calling thread's monitor and
// writes one UTF-8 line per notification to the output it was given ("+<fraction>" for a step, the code
// letter and the text for a state change). It holds its own reference to the output stream.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextFormat.h"
#include "framework/platform/ProgressMonitor.h"

namespace TrmSetup
{

// The progress codes of the installer's actions; an action is identified by the address of its code.
extern const char* const progressWait;      // "W": waiting for the installation lock; scripts without a code
extern const char* const progressExtra;     // "e": planning the request for one package
extern const char* const progressDownload;  // "D": downloading
extern const char* const progressInstall;   // "I": installing
extern const char* const progressUninstall; // "X": uninstalling
extern const char* const progressPostInstall;  // "P": post-install script
extern const char* const progressPreUninstall; // "R": pre-uninstall script
extern const char* const progressUpdate;       // "M": the update's count

class ReportState_t : public Corvane::ProgressMonitor
{
public:
    explicit ReportState_t(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);
    // The output is released without raising (the monitor base cannot raise from its destructor).
    ~ReportState_t() noexcept override;

    void reportStep(const Action& action) override;
    void reportState(const Action& action) override;
    bool isPolled() const override { return false; }

private:
    // Renders the formatter's pattern and writes the line in one piece.
    void writeLine();

    Corvane::RefCntPtr<Corvane::ISeqFileHandle> output;
    Corvane::TextFormat<wchar_t, Corvane::SmallAlloc<256>> format;
};

} // namespace TrmSetup
