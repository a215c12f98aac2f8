// Serializer: exchanges members with a token stream as named sections; the same code reads and writes.
// It holds its stream by reference (the caller owns it). Errors raised inside a section get one
// SubsectionException context per enclosing section, so their messages name the outermost section first.
//
//     Serializer<Reader_t> s(reader);
//     s("size", record.size);   // false (value kept) when the next section is another one
#pragma once

#include <type_traits>
#include <typeinfo>

#include "framework/core/ClusterFactory.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/Exception.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/SerializerException.h"
#include "framework/core/StdFactory.h"
#include "framework/core/StringCore.h"

namespace Corvane
{

// Section names are equal when their bytes are.
struct StdSectionName
{
    static bool equal(ConstStringT<char> a, ConstStringT<char> b)
    {
        if (a.getLength() != b.getLength())
            return false;
        for (std::size_t i = 0; i < a.getLength(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
};

namespace _intr
{

// The routine that exchanges one member: a callable taking the serializer, a member function
// serialize(serializer), a free serializeValue(serializer, member) found by argument lookup, or the
// stream's own exchange (strings, numbers, booleans).
template <class Ser, class T> void exchangeMember(Ser& ser, T& member)
{
    if constexpr (std::is_invocable_v<T&, Ser&>)
        member(ser);
    else if constexpr (requires { member.serialize(ser); })
        member.serialize(ser);
    else if constexpr (requires { serializeValue(ser, member); })
        serializeValue(ser, member);
    else
        ser.getStream().exchange(member);
}

} // namespace _intr

template <class Stream, class Factory = ClusterFactory<StdFactory, CFTraits>> class Serializer
{
public:
    using StreamType = Stream;
    static constexpr bool isReading = Stream::isReading;

    explicit Serializer(Stream& s) : stream(s) {}
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    [[nodiscard]] Stream& getStream() const { return stream; }

    // One section holding member. Reading: false when the next section is not this one (member kept).
    template <class T> bool operator()(ConstStringT<char> name, T&& member)
    {
        if constexpr (isReading)
        {
            ConstStringT<char> wanted = name;
            if (!stream.openSection(wanted))
                return false;
        }
        else
        {
            if (!stream.openSection(name))
                return false;
        }
        try
        {
            _intr::exchangeMember(*this, member);
            closeSection();
        }
        catch (Exception& e)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(Serializer), "operator ()");
            e.addContext(
                SubsectionException(CORVANE_LOC(fn), StringCore<char>(name.getData(), name.getLength())));
            throw;
        }
        catch (...)
        {
            // Not one of ours: close the section as far as possible and let the error go on.
            try
            {
                closeSection();
            }
            catch (...)
            {
            }
            throw;
        }
        return true;
    }

private:
    void closeSection()
    {
        if constexpr (isReading)
            stream.skipValue(L"}");
        else
            stream.put(L'}');
    }

    Stream& stream;
};

} // namespace Corvane
