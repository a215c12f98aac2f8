/*
 * Fetches one byte through the handle into lastByte and returns a reference to that member, so a
 * later getNext() or peek() changes the byte an earlier caller still refers to.
 */
#include "framework/core/SeqFileInput.h"

#include <typeinfo>

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

const unsigned char& SeqFileInput::getNext()
{
    if (handle->read(&lastByte, 1) == 0)
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::SeqFileInput::getNext"), typeid(unsigned char));
    return lastByte;
}

const unsigned char& SeqFileInput::peek()
{
    if (handle->peek(&lastByte, 1) == 0)
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::SeqFileInput::peek"), typeid(unsigned char));
    return lastByte;
}

} // namespace Corvane
