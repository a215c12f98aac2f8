// IniConfigT: an INI text read whole at construction into one sorted table of {section, key, occurrence,
// value}; lookups ignore the case of A-Z in section and key names. The store owns its records; a Section
// accessor points into the store, which must outlive it.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ConfigParser.h"
#include "framework/core/FltChain.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/StringCore.h"
#include "framework/core/TextParser.h"
#include "framework/core/TypeConversionFilter.h"

namespace Corvane
{

class String;

namespace _intr
{
// Interns section and key names while a text is read: one shared string per name, A-Z folded.
class IniNameSet
{
public:
    IniNameSet();
    ~IniNameSet() noexcept(false);
    IniNameSet(const IniNameSet&) = delete;
    IniNameSet& operator=(const IniNameSet&) = delete;
    // The stored string equal to name without regard to case; name itself when it is new.
    StringCore<char> intern(const StringCore<char>& name);

private:
    struct Impl;
    Impl* impl;
};
} // namespace _intr

class IniConfigT
{
public:
    // The bytes of a stream taken as char, one at a time.
    using Input = FltChain<
        SeqFileInput,
        Filter<TypeConversionFilter<unsigned char, char, NullFilter<unsigned char>>>::Read<SeqFileInput>>;

    struct Record
    {
        StringCore<char> section;
        StringCore<char> key;
        std::uint32_t sequence;
        StringCore<char> value;
    };

    class Section
    {
    public:
        Section(const IniConfigT& store, ConstStringT<char> name);
        Section(const Section& other);
        Section& operator=(const Section&) = delete;

        // The stored value of occurrence index of key, or null when there is none.
        [[nodiscard]] const StringCore<char>* get(ConstStringT<char> key, std::uint32_t index = 0) const;
        // False (out untouched) when missing; else the value decoded from UTF-8.
        bool getString(ConstStringT<char> key, String& out, std::uint32_t index = 0) const;
        // False (out untouched) when missing; true/yes/on, false/no/off in any case, else a decimal number.
        bool getBool(ConstStringT<char> key, bool& out);

    private:
        const IniConfigT* store;
        StringCore<char> name;
        StringCore<char> prefix;
        TextParser<char, SmallAlloc<256>> matcher;
    };

    // Reads the whole input; syntax errors leave the constructor unless skipErrors is set.
    template <class Source> explicit IniConfigT(Source input, bool skipErrors = false);
    IniConfigT(const IniConfigT&) = delete;
    IniConfigT& operator=(const IniConfigT&) = delete;

    [[nodiscard]] Section getSection(ConstStringT<char> name) const { return Section(*this, name); }

    [[nodiscard]] std::size_t getRecordCount() const { return records.getCount(); }
    [[nodiscard]] const Record& getRecord(std::size_t i) const { return records[i]; }

    // Order of records: section, then key (A-Z folded, a common prefix puts the shorter first), then
    // sequence.
    static int compareRecords(const Record& a, const Record& b);

private:
    template <class Source> void load(ConfigParser<Source>& parser, bool skipErrors);
    void addRecord(_intr::IniNameSet& names, const StringCore<char>& section, const StringCore<char>& key,
                   std::uint32_t sequence, const StringCore<char>& value);
    void sortRecords();
    void renumber();
    const Record* find(ConstStringT<char> section, ConstStringT<char> key, std::uint32_t index) const;

    AutoArrayT<Record, StdAlloc> records;
    std::size_t ordered = 0;
};

template <class Source> IniConfigT::IniConfigT(Source input, bool skipErrors)
{
    ConfigParser<Source> parser(input);
    load(parser, skipErrors);
}

template <class Source> void IniConfigT::load(ConfigParser<Source>& parser, bool skipErrors)
{
    _intr::IniNameSet names;
    parser.findFirstSection();
    while (!parser.getSection().isEmpty())
    {
        std::uint32_t counter = 0;
        try
        {
            for (;;)
            {
                parser.skipWhite();
                if (parser.atEnd())
                {
                    parser.clearSection();
                    break;
                }
                if (parser.peekByte() == '[')
                {
                    parser.parseSection();
                    break;
                }
                parser.parseField();
                addRecord(names, parser.getSection(), parser.getKey(), counter, parser.getValue());
                ++counter;
            }
        }
        catch (const ConfigParserError&)
        {
            if (!skipErrors)
                throw;
        }
    }
    if (records.getCount() != 0)
    {
        sortRecords();
        renumber();
    }
}

} // namespace Corvane
