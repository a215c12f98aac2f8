/*
 * Turns progress notifications into text lines on an output stream. reportStep and reportState
 * each load the one formatter they share with a pattern and its arguments, then call writeLine,
 * which renders, encodes, writes and flushes. The formatter keeps no line between calls, so a
 * pattern and its arguments must be set together just before writeLine.
 */
#include "setup/installer/ReportState_t.h"

#include "framework/core/AutoArrayT.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/StringCore.h"

namespace TrmSetup
{

// Callers pass the address of the constant itself, as in &progressUninstall, so each code needs
// one object shared by all files; the header's extern declarations provide that.
const char* const progressWait = "W";
const char* const progressExtra = "e";
const char* const progressDownload = "D";
const char* const progressInstall = "I";
const char* const progressUninstall = "X";
const char* const progressPostInstall = "P";
const char* const progressPreUninstall = "R";
const char* const progressUpdate = "M";

ReportState_t::ReportState_t(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& out) : output(out) {}

ReportState_t::~ReportState_t() noexcept
{
    // An exception leaving a noexcept destructor would terminate the program, so a failing release
    // is swallowed here.
    try
    {
        output.release();
    }
    catch (...)
    {
    }
}

void ReportState_t::reportStep(const Action&)
{
    // The fraction comes from the monitor's own getProgress, not from the action passed in.
    format.setPatternChar("+%1\n");
    format.setArgFloat(static_cast<double>(getProgress()));
    writeLine();
}

void ReportState_t::reportState(const Action& action)
{
    const ActionDesc desc = getActionDesc(&action);
    format.setPatternChar("%1%%2\n");
    // A null code raises (the formatter refuses a null 8-bit text); a null text prints nothing.
    format.setArgChar(desc.code != nullptr ? *desc.code : nullptr);
    format.setArg(desc.text);
    writeLine();
}

void ReportState_t::writeLine()
{
    Corvane::AutoArrayT<wchar_t> line;
    Corvane::AutoArrayT<wchar_t>::WriteIter it(line, 0xFFFFFFFF);
    format.render(it);
    const Corvane::StringCore<char> bytes = Corvane::StringCore<char>::encodeUtf8(
        nullptr, Corvane::ConstStringT<wchar_t>(line.getData(), line.getCount()));
    Corvane::SeqFileOutput(output).blockWrite(reinterpret_cast<const unsigned char*>(bytes.getData()),
                                              bytes.getLength());
    // Flushed per line, so a reader sees each notification when it happens and not when a buffer
    // fills.
    output->flush();
}

} // namespace TrmSetup
