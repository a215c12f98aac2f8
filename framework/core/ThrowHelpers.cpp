/*
 * Throws the framework's common exceptions from out-of-line functions, so callers need only the
 * light header and not the exception classes. The helpers keep no state and don't call one
 * another; each hands its arguments to one exception constructor, converting text to a String
 * where there is any.
 */
#include "framework/core/ThrowHelpers.h"

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/InterfaceNotImplementedException.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/NullPointerException.h"
#include "framework/core/OutOfMemoryException.h"
#include "framework/core/RangeException.h"

namespace Corvane
{

void throwOutOfMemoryException(const CodeLocation& loc, std::size_t bytes)
{
    throw OutOfMemoryException(loc, bytes);
}

void throwAllocatorLimitException(const CodeLocation& loc, std::size_t requested, std::size_t available,
                                  const std::type_info& allocType)
{
    throw AllocatorLimitException(loc, requested, available, allocType);
}

void throwWriteIteratorNoSpace(const CodeLocation& loc, const std::type_info& itemType)
{
    throw WriteIteratorNoSpace(loc, itemType);
}

void throwIteratorNoMoreItems(const CodeLocation& loc, const std::type_info& itemType)
{
    throw IteratorNoMoreItems(loc, itemType);
}

void throwNullPointerException(const CodeLocation& loc)
{
    throw NullPointerException(loc);
}

void throwInvalidParamException(const CodeLocation& loc, unsigned int paramNr, const wchar_t* text)
{
    throw InvalidParamException(loc, paramNr, String(text));
}

void throwInvalidNumberFormatException(const CodeLocation& loc, const char* utf8Text, std::size_t length)
{
    // With a null text the length passed is ignored, and the String is built with length 0.
    throw InvalidNumberFormatException(loc, String(utf8Text, utf8Text ? length : 0));
}

void throwInterfaceNotImplemented(const std::type_info& ifcType, const std::type_info& objectType)
{
    throw InterfaceNotImplementedException(ifcType, objectType);
}

template <class T> void throwRangeException(const CodeLocation& loc, T value, T low, T high)
{
    // The constructor takes the bounds before the value, unlike the helper; all three have type T,
    // so a swapped order would still compile.
    throw RangeException<T>(loc, low, high, value);
}

// The template body is visible only here, so another value type needs its own instantiation beside
// this one to link.
template void throwRangeException<unsigned int>(const CodeLocation&, unsigned int, unsigned int,
                                                unsigned int);

} // namespace Corvane
