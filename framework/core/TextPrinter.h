// Formatted printing to a stream: print(pattern) << arg << arg renders the whole text when the statement
// ends. TextPrinter<> takes wide patterns and writes UTF-8; TextPrinter<char> writes narrow text as it is.
// A printer holds its own reference to the output handle; a statement's collector points at its printer.
//
//   TextPrinter<> out(SeqFileOutput(handle));
//   out("!%1\n") << message;            // "!", the message, CR LF, in UTF-8
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "framework/core/ConstStringT.h"
#include "framework/core/FilterWrite.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/String.h"
#include "framework/core/TextFormat.h"
#include "framework/core/TypeConversionFilter.h"
#include "framework/core/WideToUtf8Filter.h"

namespace Corvane
{

namespace _intr
{

// One print statement: renders exactly once, when the statement ends, and not at all when the statement
// itself is left by an exception (a statement inside a destructor during unwinding still prints).
// Move-only, so only one collector of a statement is ever active.
template <class Printer> class PrintStatement
{
public:
    explicit PrintStatement(Printer& p) noexcept : printer(&p), uncaught(std::uncaught_exceptions()) {}
    PrintStatement(PrintStatement&& other) noexcept
        : printer(std::exchange(other.printer, nullptr)), uncaught(other.uncaught)
    {
    }
    PrintStatement(const PrintStatement&) = delete;
    PrintStatement& operator=(const PrintStatement&) = delete;
    PrintStatement& operator=(PrintStatement&&) = delete;

    ~PrintStatement() noexcept(false)
    {
        if (printer != nullptr && std::uncaught_exceptions() <= uncaught)
            printer->formatter.render(printer->output);
    }

protected:
    Printer* printer;

private:
    int uncaught;
};

} // namespace _intr

template <class T = wchar_t> class TextPrinter;

// Wide patterns and arguments, written as UTF-8.
template <> class TextPrinter<wchar_t>
{
public:
    using Output = FilterWrite<SeqFileOutput, WideToUtf8Filter>;

    class Args : public _intr::PrintStatement<TextPrinter>
    {
    public:
        using _intr::PrintStatement<TextPrinter>::PrintStatement;

        Args& operator<<(const String& text)
        {
            printer->formatter.setArg(text.getConstStr());
            return *this;
        }
        Args& operator<<(ConstStringT<wchar_t> text)
        {
            printer->formatter.setArg(text);
            return *this;
        }
        // A null text is an empty argument.
        Args& operator<<(const wchar_t* text)
        {
            printer->formatter.setArg(ConstStringT<wchar_t>(text));
            return *this;
        }
        // UTF-8; a null text raises NullPointerException.
        Args& operator<<(const char* text)
        {
            printer->formatter.setArgChar(text);
            return *this;
        }
        Args& operator<<(std::uint32_t number)
        {
            printer->formatter.setArgUnsigned(number);
            return *this;
        }
        Args& operator<<(std::uint64_t number)
        {
            printer->formatter.setArgUInt64(number);
            return *this;
        }
        Args& operator<<(float number)
        {
            printer->formatter.setArgFloat(number);
            return *this;
        }
        Args& operator<<(double number)
        {
            printer->formatter.setArgFloat(number);
            return *this;
        }
    };

    explicit TextPrinter(const SeqFileOutput& out) : output(out) {}
    TextPrinter(const TextPrinter&) = delete;
    TextPrinter& operator=(const TextPrinter&) = delete;

    // Starts a statement: the pattern (UTF-8, decoded) replaces the last one and its arguments.
    Args operator()(const char* pattern)
    {
        formatter.setPatternChar(pattern);
        return Args(*this);
    }

    Output& getOutput() noexcept { return output; }

private:
    friend class _intr::PrintStatement<TextPrinter>;

    // The output goes last: its destruction writes out what the encoder still holds and flushes the handle.
    Output output;
    TextFormat<wchar_t, SmallAlloc<256>> formatter;
};

// Narrow text, bytes written as they are; one text per line.
template <> class TextPrinter<char>
{
public:
    using Output = FilterWrite<SeqFileOutput, TypeConversionFilter<char, unsigned char, NullFilter<char>>>;

    class Args : public _intr::PrintStatement<TextPrinter>
    {
    public:
        using _intr::PrintStatement<TextPrinter>::PrintStatement;

        // A null text raises NullPointerException.
        Args& operator<<(const char* text)
        {
            printer->formatter.setArgChar(text);
            return *this;
        }
    };

    explicit TextPrinter(const SeqFileOutput& out) : output(out) {}
    TextPrinter(const TextPrinter&) = delete;
    TextPrinter& operator=(const TextPrinter&) = delete;

    // Starts a statement with the pattern "%1\n".
    Args operator()()
    {
        formatter.setPattern("%1\n");
        return Args(*this);
    }

    Output& getOutput() noexcept { return output; }

private:
    friend class _intr::PrintStatement<TextPrinter>;

    Output output;
    TextFormat<char, SmallAlloc<256>> formatter;
};

} // namespace Corvane
