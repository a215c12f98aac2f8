// Console text: standard input read by a narrow scanner, standard output and standard error written by
// narrow printers, each through an embedded 256-byte buffer. Everything written to standard error is out
// before the program waits for standard input. The console owns its buffers, scanner and printers.
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/IStreamOpener.h"
#include "framework/core/SeqBidirStream.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextPrinter.h"
#include "framework/core/TextScanner.h"

namespace Corvane
{

class TextConsole
{
public:
    using Scanner = TextScanner<char, SmallAlloc<256>>;

    // Opens the three standard streams through the file service.
    explicit TextConsole(IStreamOpener& files)
        : joined(files.openStdFile(0), files.openStdFile(1)),
          inOut(RefCntPtr<ISeqFileHandle>(_intr::embed(joined))), errors(files.openStdFile(2)),
          scanner(SeqFileInput(_intr::embed(inOut))), output(SeqFileOutput(&inOut)),
          error(SeqFileOutput(_intr::embed(errors)))
    {
        inOut.setFlushTarget(&errors);
    }
    // The three standard streams of the process's file service.
    TextConsole() : TextConsole(IStreamOpener::getDefault()) {}
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;
    ~TextConsole() noexcept(false) { inOut.setFlushTarget(nullptr); }

    Scanner& getInput() noexcept { return scanner; }
    TextPrinter<char>& getOutput() noexcept { return output; }
    TextPrinter<char>& getError() noexcept { return error; }

private:
    // Destroyed in reverse order: the printers (each writes out and flushes), the scanner, the buffers
    // (each flushes), the joined standard input and output.
    SeqBidirStream joined;
    IOBuffer<256> inOut;
    IOBuffer<256> errors;
    Scanner scanner;
    TextPrinter<char> output;
    TextPrinter<char> error;
};

} // namespace Corvane
