// Message patterns of the framework error classes, one program-wide constant per message.
#pragma once

namespace Corvane
{

// A const pointer at namespace scope is private to its file unless declared extern, so the
// defining file must include these declarations. The values are constant-initialized and can be
// used even while static objects are being constructed.
extern const char* const msgAllocatorLimit;
extern const char* const msgErrNo;
extern const char* const msgErrNoDescription;
extern const char* const msgInterfaceNotImplemented;
extern const char* const msgInvalidParam;
extern const char* const msgInvalidUTF8Character;
extern const char* const msgMemoryLeakHeader;
extern const char* const msgMemoryLeakRecord;
extern const char* const msgNoMoreObjects;
extern const char* const msgWriteIteratorNoSpace;
extern const char* const msgIteratorNoMoreItems;
extern const char* const msgNullPointer;
extern const char* const msgOutOfMemory;
extern const char* const msgRangeHeader;
// This and the next three patterns number their arguments alike, so one argument list fits
// whichever is chosen.
extern const char* const msgRangeOutside;
extern const char* const msgRangeBelow;
extern const char* const msgRangeAbove;
extern const char* const msgRangeUnspecified;
extern const char* const msgStdException;
extern const char* const msgUnknownException;
extern const char* const msgUnsupportedFeatureOnClass;

} // namespace Corvane
