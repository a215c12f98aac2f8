// Copies one sequential stream into another in pieces of at most 4096 bytes, until the input ends.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"

namespace Corvane
{

// Bytes copyStream reads at once; its scratch area must hold at least that many.
inline constexpr std::size_t copyStreamChunk = 4096;

// Returns 0 when the input has ended. An output that stops taking bytes raises WriteIteratorNoSpace;
// what was written stays written.
int copyStream(ISeqFileHandle& output, ISeqFileHandle& input, void* scratch);

} // namespace Corvane
