// Writer_t: writes the packages.inf text (UTF-8, one line) token by token for the Serializer.
// It owns its encoding output (WriterOutput_t), which shares the byte stream handle it was given;
// destroying it flushes.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/String.h"
#include "setup/packages/WriterOutput_t.h"

namespace TrmSetup
{

class Writer_t
{
public:
    using Output = WriterOutput_t;
    static constexpr bool isReading = false;

    explicit Writer_t(const Corvane::SeqFileOutput& target);
    explicit Writer_t(const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& stream);

    // A blank, the quoted name, "=" and "{"; always true.
    bool openSection(Corvane::ConstStringT<char> name);
    // One character: the Serializer's closing "}" and the collections' ",".
    void put(wchar_t c) { out.write(c); }

    void exchange(const Corvane::String& value);
    // One string token made of the parts in order, as exchange writes their concatenation.
    void exchangeJoined(const Corvane::ConstStringT<wchar_t>* parts, std::size_t count);
    void exchange(bool value);
    void exchange(std::int32_t value);
    void exchange(std::uint32_t value);

    // Arrays: openArray, then nextItem before every item (writes "," before all but the first), then
    // closeArray.
    int openArray();
    bool nextItem();
    void closeArray();

    void flush() { out.flush(); }

private:
    void writeQuoted(const wchar_t* text, std::size_t length);
    void writeEscaped(const wchar_t* text, std::size_t length);
    void writeAscii(const char* text, std::size_t length);

    Output out;
    bool itemWritten = true;
};

} // namespace TrmSetup
