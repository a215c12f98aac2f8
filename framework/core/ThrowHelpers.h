// Raisers of the commonest framework errors. Light on purpose: inline templates of any header may include it.
// Each helper constructs the exception on the spot and raises it; none returns.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/CodeLocation.h"

namespace Corvane
{

[[noreturn]] void throwOutOfMemoryException(const CodeLocation& loc, std::size_t bytes);
[[noreturn]] void throwAllocatorLimitException(const CodeLocation& loc, std::size_t requested,
                                               std::size_t available, const std::type_info& allocType);
[[noreturn]] void throwWriteIteratorNoSpace(const CodeLocation& loc, const std::type_info& itemType);
[[noreturn]] void throwIteratorNoMoreItems(const CodeLocation& loc, const std::type_info& itemType);
[[noreturn]] void throwNullPointerException(const CodeLocation& loc);
[[noreturn]] void throwInvalidParamException(const CodeLocation& loc, unsigned int paramNr,
                                             const wchar_t* text);
// The message is the text decoded from UTF-8 (a text that is not UTF-8 raises the decoder's error instead).
[[noreturn]] void throwInvalidNumberFormatException(const CodeLocation& loc, const char* utf8Text,
                                                    std::size_t length);
// The interface lookup has no location: the exception carries the empty one.
[[noreturn]] void throwInterfaceNotImplemented(const std::type_info& ifcType,
                                               const std::type_info& objectType);

// Both bounds apply. Instantiated for unsigned int only.
template <class T> [[noreturn]] void throwRangeException(const CodeLocation& loc, T value, T low, T high);
extern template void throwRangeException<unsigned int>(const CodeLocation&, unsigned int, unsigned int,
                                                       unsigned int);

} // namespace Corvane
