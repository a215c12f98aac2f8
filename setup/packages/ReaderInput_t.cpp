/*
 * Fills the byte block and decodes the characters that the header's single-byte path leaves over.
 */
#include "setup/packages/ReaderInput_t.h"

#include <typeinfo>

#include "framework/core/ThrowHelpers.h"

using namespace Corvane;

namespace TrmSetup
{

bool ReaderInput_t::refill()
{
    // Both positions are zeroed before the read, so if it throws, the old bytes are not taken
    // again.
    pos = 0;
    end = 0;
    end = handle->read(block, sizeof block);
    return end != 0;
}

void ReaderInput_t::holdDecoded()
{
    // Feeds bytes until one character is complete, refilling when a sequence crosses the block's
    // end.
    while (!filter.hasOutput() && (pos < end || refill()))
        filter.input(block[pos++]);
    if (!filter.hasOutput())
    {
        // The end of the stream: a cut sequence raises here.
        filter.flush();
        if (!filter.hasOutput())
            throwIteratorNoMoreItems(CORVANE_LOC("TrmSetup::ReaderInput_t::getNext"), typeid(wchar_t));
    }
    item = filter.takeOutput();
    held = true;
}

} // namespace TrmSetup
