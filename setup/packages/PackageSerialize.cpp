/*
 * Converts 64-bit numbers, reference lists and name sets between memory and the stream's text.
 * Both array readers follow one protocol: clear the target, openArray, read one item after a true
 * nextItem, then closeArray, which also takes the bracket of an empty array. The writers mirror it
 * with nextItem before the item's text. Clearing comes first, so an error midway leaves the target
 * partly filled, not with its former content.
 */
#include "setup/packages/PackageSerialize.h"

#include "framework/core/InvalidNumberFormatException.h"
#include "setup/packages/PackageReference_t.h"

using namespace Corvane;

namespace TrmSetup
{

bool readUnsigned64(Reader_t& reader, std::uint64_t& value)
{
    Reader_t::Input& in = reader.getInput();
    std::uint64_t acc = 0;
    bool any = false;
    bool overflow = false;
    AutoArrayT<wchar_t, SmallAlloc<32>> digits;
    while (in.hasItems())
    {
        const wchar_t c = in.peek();
        if (c < L'0' || c > L'9')
            break;
        in.getNext();
        any = true;
        if (digits.getCount() < 32)
            digits.add(c);
        // The limit is tested before multiplying, so acc cannot wrap. With acc
        // 1844674407370955161, digit 5 passes and gives UINT64_MAX; digit 6 lowers the limit to
        // ...160 and sets overflow. Further digits are still consumed, and the error shows at most
        // the first 32.
        const unsigned d = static_cast<unsigned>(c - L'0');
        if (!overflow)
        {
            if (acc > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                acc = acc * 10 + d;
        }
    }
    if (overflow)
        throw InvalidNumberFormatException(CORVANE_LOC("TrmSetup::readUnsigned64"),
                                           String(digits.getData(), digits.getCount()));
    value = acc;
    return any;
}

void writeUnsigned64(Writer_t& writer, std::uint64_t value)
{
    wchar_t digits[24];
    std::size_t n = 0;
    // The body runs once even for 0, which must give "0". Digits come out lowest first, so 507 is
    // stored as 7, 0, 5 and sent backwards; the largest value takes 20 of the 24 places.
    do
    {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        writer.put(digits[--n]);
}

void serializeArray(Reader_t& reader, AutoArrayT<PackageReference_t>& list)
{
    list.clear();
    reader.openArray();
    // The view points into the reader's own buffer, so it must be parsed before the next string is
    // read.
    while (reader.nextItem())
        list.add(PackageReference_t::parse(reader.readStringView()));
    reader.closeArray();
}

void serializeArray(Writer_t& writer, AutoArrayT<PackageReference_t>& list)
{
    writer.openArray();
    for (std::size_t i = 0; i < list.getCount(); ++i)
    {
        // The text of toString, written without making it.
        const PackageReference_t& r = list[i];
        writer.nextItem();
        // A bare name stands for "any version", held as relGreaterEq with an empty version;
        // another relation is written out even when its version is empty.
        if (r.version.isEmpty() && r.relation == PackageReference_t::relGreaterEq)
        {
            writer.exchange(r.name);
            continue;
        }
        const ConstStringT<wchar_t> parts[] = {r.name.getConstStr(),
                                               ConstStringT<wchar_t>(L" (", 2),
                                               PackageReference_t::relationText(r.relation),
                                               ConstStringT<wchar_t>(L" ", 1),
                                               r.version.getConstStr(),
                                               ConstStringT<wchar_t>(L")", 1)};
        writer.exchangeJoined(parts, 6);
    }
    writer.closeArray();
}

void serializeNameSet(Reader_t& reader, NameSet_t& names)
{
    names.clear();
    reader.openArray();
    String name;
    while (reader.nextItem())
    {
        reader.exchange(name);
        names.insert(name);
    }
    reader.closeArray();
}

void serializeNameSet(Writer_t& writer, NameSet_t& names)
{
    writer.openArray();
    NameSet_t::Iterator it = names.getFwIter();
    while (it.hasItems())
    {
        writer.nextItem();
        writer.exchange(it.getNext());
    }
    writer.closeArray();
}

} // namespace TrmSetup
