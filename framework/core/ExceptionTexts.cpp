/*
 * Holds the message patterns, in which %1, %2 and %3 stand for arguments by number. The numbers,
 * not the places in the text, tie a pattern to the code that fills it, so words may be moved
 * freely but renumbering changes which value appears where.
 */
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

const char* const msgAllocatorLimit =
    "Allocator '%1' cannot perform allocation of %2 item(s), because only %3 items are available";
const char* const msgErrNo = "Error nr: %1 - ";
const char* const msgErrNoDescription = "%1 - ";
const char* const msgInterfaceNotImplemented = "Object '%1' doesn't implement the interface '%2'";
const char* const msgInvalidParam = "Invalid parameter %1: '%2'";
// The 0x is fixed text, so the argument has to be rendered in radix 16 to read correctly.
const char* const msgInvalidUTF8Character = "Invalid UTF-8 character / sequence: 0x%{02}1";
const char* const msgMemoryLeakHeader = "Memory leak detected: \n";
const char* const msgMemoryLeakRecord = "\tAddr: 0x%1, size: %2, id: %3 \n";
const char* const msgNoMoreObjects = "There are no more objects of required type: '%1'";
const char* const msgWriteIteratorNoSpace = "There is no space to write object of type: '%1'";
const char* const msgIteratorNoMoreItems = "Iterator has no more objects of given type: '%1'";
const char* const msgNullPointer = "Invalid usage of NULL pointer";
const char* const msgOutOfMemory = "Out of memory. Cannot allocate %1 bytes.";
// Takes no arguments and ends in a space, so another piece can follow directly.
const char* const msgRangeHeader = "Range exception: ";
// With the arguments 1, 10 and "index" this gives "index cannot be outside of range < 1 ; 10 >",
// and msgRangeBelow gives "index cannot be below 1".
const char* const msgRangeOutside = "%3 cannot be outside of range < %1 ; %2 >";
const char* const msgRangeBelow = "%3 cannot be below %1";
const char* const msgRangeAbove = "%3 cannot be above %2";
const char* const msgRangeUnspecified = "%3 is not in unspecified range";
const char* const msgStdException = "%1 (%2)";
const char* const msgUnknownException = "Unknown exception (not std::exception)";
const char* const msgUnsupportedFeatureOnClass = "Instance of class '%1' doesn't support the feature '%2'";

} // namespace Corvane
