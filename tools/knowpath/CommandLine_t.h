// CommandLine_t: a command line split into words in a private UTF-8 copy (each word cut out in place), and
// an iterator that reads the words as bundles of one-letter options, long options and plain words. The
// small tools share it; it uses the runtime only.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace TrmTools
{

class CommandLine_t
{
public:
    // At most this many words, the program name included; splitCommandLine refuses a longer line.
    static constexpr std::size_t maxWords = 256;

    enum Kind
    {
        shortOption = 0, // text: the option's letter inside its bundle
        longOption = 1,  // text: the name after "--"
        plainWord = 2,
        endOfLine = 3 // text: null
    };

    struct Item
    {
        Kind kind;
        const char* text;
    };

    CommandLine_t(const CommandLine_t&) = delete;
    CommandLine_t& operator=(const CommandLine_t&) = delete;
    CommandLine_t(CommandLine_t&&) = default;
    CommandLine_t& operator=(CommandLine_t&&) = default;

    // The next letter of the open option bundle, or the next word: "--name" a long option, "-abc" a
    // bundle (a lone "-" is an empty bundle and delivers nothing), anything else a plain word.
    Item getNext();
    // The next letter of the open bundle; endOfLine when no bundle is open (or it has no letter left).
    Item nextShortOption();
    // The next word whole as a plain word, whatever it begins with; an open bundle is dropped.
    Item nextPlainWord();

    [[nodiscard]] std::size_t wordCount() const { return count; }
    // Word i, the program name being word 0.
    [[nodiscard]] const char* word(std::size_t i) const { return words[i]; }

private:
    friend CommandLine_t splitCommandLine(std::wstring_view commandLine);

    // The text after the program name (which ends at the first white space outside quotes) and the white
    // space that follows it.
    std::wstring_view skipProgramName(std::wstring_view commandLine);
    CommandLine_t() = default;

    std::unique_ptr<char[]> text;
    const char* words[maxWords] = {};
    std::size_t count = 0;
    // Index of the next word to deliver.
    std::size_t next = 0;
    // The next letter of the open bundle; null when none is open.
    const char* bundle = nullptr;
};

// Splits a wide command line: words end at ASCII white space outside quotes; a quote opening a word and a
// quote before white space or the end are dropped, every other quote is kept. Throws std::length_error
// for more than maxWords words.
CommandLine_t splitCommandLine(std::wstring_view commandLine);

// The text after the program name (which ends at the first white space outside quotes) and the white
// space that follows it.
std::wstring_view skipProgramName(std::wstring_view commandLine);

} // namespace TrmTools
