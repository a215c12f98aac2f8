/*
 * Builds and searches the record table behind the INI lookups. While a text loads, each field is
 * appended with its names interned; afterwards the table is sorted and numbered, so that a record
 * can be found by binary search over section, key and occurrence. Interning, sorting, numbering
 * and searching fold case through the same comparison, which keeps them in agreement. A section
 * accessor holds no records and asks the store on every lookup.
 */
#include "framework/core/IniConfigT.h"

#include <utility>

#include "framework/core/AsciiCase.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

namespace
{

// Section decides first, then key, then sequence, so the occurrences of one key lie side by side,
// as renumber needs.
int compareKeys(ConstStringT<char> sectionA, ConstStringT<char> keyA, std::uint32_t seqA,
                ConstStringT<char> sectionB, ConstStringT<char> keyB, std::uint32_t seqB)
{
    int c = compareAsciiNoCase(sectionA, sectionB);
    if (c != 0)
        return c;
    c = compareAsciiNoCase(keyA, keyB);
    if (c != 0)
        return c;
    if (seqA == seqB)
        return 0;
    // Compared rather than subtracted, since the unsigned difference 0 - 1 would wrap to a large
    // value.
    return seqA < seqB ? -1 : 1;
}

} // namespace

// ---- name set ------------------------------------------------------------------------------------

namespace
{
struct NameNoCaseOrder
{
    static int compare(const StringCore<char>& a, const StringCore<char>& b)
    {
        return compareAsciiNoCase(a.getConstStr(), b.getConstStr());
    }
};
} // namespace

struct _intr::IniNameSet::Impl
{
    Set<StringCore<char>, NameNoCaseOrder> names;
};

_intr::IniNameSet::IniNameSet() : impl(new Impl) {}

_intr::IniNameSet::~IniNameSet() noexcept(false)
{
    // The member is cleared before the delete, which may throw, so it never keeps a dangling
    // pointer.
    Impl* p = impl;
    impl = nullptr;
    delete p;
}

StringCore<char> _intr::IniNameSet::intern(const StringCore<char>& name)
{
    bool exists = false;
    // The set's own element is returned whether or not the insert added one, so the spelling met
    // first serves later ones: after Port, PORT yields Port.
    return impl->names.insert(name, &exists).peek();
}

// ---- store ---------------------------------------------------------------------------------------

int IniConfigT::compareRecords(const Record& a, const Record& b)
{
    return compareKeys(a.section.getConstStr(), a.key.getConstStr(), a.sequence, b.section.getConstStr(),
                       b.key.getConstStr(), b.sequence);
}

// Appends without sorting and leaves ordered alone; sequence is the caller's running count over
// all keys, not yet an occurrence number.
void IniConfigT::addRecord(_intr::IniNameSet& names, const StringCore<char>& section,
                           const StringCore<char>& key, std::uint32_t sequence, const StringCore<char>& value)
{
    Record r{names.intern(section), names.intern(key), sequence, value};
    records.add(r);
}

void IniConfigT::sortRecords()
{
    std::size_t count = records.getCount();
    // One record is sorted by itself. A first load of 30 records therefore has 29 new ones and
    // takes the insertion path, while 31 records take the heap sort.
    if (ordered == 0)
        ordered = 1;
    if (count - ordered < 30)
    {
        // Each new record moves to the front while its predecessor is not smaller.
        for (std::size_t i = ordered; i < count; ++i)
        {
            for (std::size_t j = i; j > 0 && compareRecords(records[j - 1], records[j]) >= 0; --j)
                std::swap(records[j - 1], records[j]);
        }
    }
    else
    {
        // Heap sort of the whole table: the greatest record at the root.
        for (std::size_t i = 1; i < count; ++i)
        {
            std::size_t child = i;
            while (child > 0)
            {
                // Heap positions are implicit: node 5 has parent 2, whose children are 5 and 6.
                std::size_t parent = (child - 1) / 2;
                if (compareRecords(records[parent], records[child]) >= 0)
                    break;
                std::swap(records[parent], records[child]);
                child = parent;
            }
        }
        for (std::size_t end = count; end > 1;)
        {
            // The root is the greatest record left, so it moves to the end of the shrinking heap;
            // the record swapped in then sinks until neither child is greater.
            --end;
            std::swap(records[0], records[end]);
            std::size_t node = 0;
            for (;;)
            {
                std::size_t left = 2 * node + 1;
                if (left >= end)
                    break;
                std::size_t big = left;
                if (left + 1 < end && compareRecords(records[left + 1], records[left]) > 0)
                    big = left + 1;
                if (compareRecords(records[node], records[big]) >= 0)
                    break;
                std::swap(records[node], records[big]);
                node = big;
            }
        }
    }
    ordered = count;
}

// Turns load counters into occurrence numbers and needs a sorted table with at least one record.
// Fields x, y, x of one section arrive as 0, 1, 2, sort to x0, x2, y1 and end as x0, x1, y0.
// Numbers still rise within a key, so the table stays sorted.
void IniConfigT::renumber()
{
    records[0].sequence = 0;
    for (std::size_t i = 1; i < records.getCount(); ++i)
    {
        const Record& prev = records[i - 1];
        Record& cur = records[i];
        bool same = compareAsciiNoCase(prev.section.getConstStr(), cur.section.getConstStr()) == 0 &&
                    compareAsciiNoCase(prev.key.getConstStr(), cur.key.getConstStr()) == 0;
        cur.sequence = same ? prev.sequence + 1 : 0;
    }
}

// The result points into records and is valid only while the table is neither extended nor
// reordered.
const IniConfigT::Record* IniConfigT::find(ConstStringT<char> section, ConstStringT<char> key,
                                           std::uint32_t index) const
{
    std::size_t lo = 0;
    std::size_t hi = ordered;
    while (lo < hi)
    {
        std::size_t mid = lo + (hi - lo) / 2;
        const Record& r = records[mid];
        int c = compareKeys(r.section.getConstStr(), r.key.getConstStr(), r.sequence, section, key, index);
        if (c == 0)
            return &r;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Records past ordered are in arrival order, where halving would miss them, so they are
    // compared one by one.
    for (std::size_t i = ordered; i < records.getCount(); ++i)
    {
        const Record& r = records[i];
        if (compareKeys(r.section.getConstStr(), r.key.getConstStr(), r.sequence, section, key, index) == 0)
            return &r;
    }
    return nullptr;
}

// ---- section accessor ----------------------------------------------------------------------------

IniConfigT::Section::Section(const IniConfigT& owner, ConstStringT<char> sectionName)
    : store(&owner), name(sectionName.getData(), sectionName.getLength())
{
}

IniConfigT::Section::Section(const Section& other)
    : store(other.store), name(other.name), prefix(other.prefix), matcher(other.matcher)
{
}

const StringCore<char>* IniConfigT::Section::get(ConstStringT<char> key, std::uint32_t index) const
{
    const Record* r;
    if (prefix.isEmpty())
    {
        r = store->find(name.getConstStr(), key, index);
    }
    else
    {
        // find takes the key as one contiguous run, so prefix and key are joined first. The buffer
        // may go away afterwards because the result points into the store.
        AutoArrayT<char, SmallAlloc<256>> full;
        for (std::size_t i = 0; i < prefix.getLength(); ++i)
            full.add(prefix[i]);
        for (std::size_t i = 0; i < key.getLength(); ++i)
            full.add(key[i]);
        r = store->find(name.getConstStr(),
                        ConstStringT<char>(full.getCount() ? &full[0] : "", full.getCount()), index);
    }
    return r ? &r->value : nullptr;
}

bool IniConfigT::Section::getString(ConstStringT<char> key, String& out, std::uint32_t index) const
{
    const StringCore<char>* v = get(key, index);
    if (!v)
        return false;
    // A value without data is passed as an empty literal, so String is not given a null pointer.
    out = String(v->getData() ? v->getData() : "", v->getLength());
    return true;
}

// The return value tells whether the key exists, and out carries its meaning: a stored "off"
// returns true with out false. Only occurrence 0 is consulted.
bool IniConfigT::Section::getBool(ConstStringT<char> key, bool& out)
{
    const StringCore<char>* v = get(key, 0);
    if (!v)
        return false;
    ConstStringT<char> text = v->getConstStr();
    if (equalsAsciiNoCase(text, "true") || equalsAsciiNoCase(text, "yes") || equalsAsciiNoCase(text, "on"))
    {
        out = true;
        return true;
    }
    if (equalsAsciiNoCase(text, "false") || equalsAsciiNoCase(text, "no") || equalsAsciiNoCase(text, "off"))
    {
        out = false;
        return true;
    }
    // An empty value has no capture 1.
    if (text.isEmpty() ||
        !matcher(ConstStringT<char>("%1"), ConstStringT<char>(text.getData(), text.getLength())))
        throwRangeException<unsigned int>(CORVANE_LOC("Corvane::IniConfigT::Section::getBool"), 1u, 1u, 0u);
    // Any nonzero number counts as true, so "2" gives true and "0" gives false.
    out = matcher.getUnsigned(matcher[1]) != 0;
    return true;
}

} // namespace Corvane
