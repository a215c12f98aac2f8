// Byte output of narrow texts: print() << text writes the texts as they are, one byte per write, when the
// statement ends. The printer holds its own reference to the output handle.
#pragma once

#include "framework/core/SeqFileOutput.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/TextFormat.h"
#include "framework/core/TextPrinter.h"

namespace Corvane
{

class BytePrinter
{
public:
    class Args : public _intr::PrintStatement<BytePrinter>
    {
    public:
        using _intr::PrintStatement<BytePrinter>::PrintStatement;

        // A null text raises NullPointerException.
        Args& operator<<(const char* text)
        {
            printer->formatter.setArgChar(text);
            return *this;
        }
    };

    explicit BytePrinter(const RefCntPtr<ISeqFileHandle>& handle) : output(handle) {}
    BytePrinter(const BytePrinter&) = delete;
    BytePrinter& operator=(const BytePrinter&) = delete;

    // Starts a statement with the pattern "%1".
    Args operator()()
    {
        static const unsigned char pattern[] = {'%', '1'};
        formatter.setPatternCopy(ConstStringT<unsigned char>(pattern, 2));
        return Args(*this);
    }

private:
    friend class _intr::PrintStatement<BytePrinter>;

    SeqFileOutput output;
    TextFormat<unsigned char, StdAlloc> formatter;
};

} // namespace Corvane
