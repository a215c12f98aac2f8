/*
 * Unlinks by walking the one-way ring to the predecessor; a lone member stays unchanged.
 */
#include "framework/core/SharedResource.h"

namespace Corvane
{

void SharedResource::unlink() noexcept
{
    SharedResource* prev = this;
    while (prev->next != this)
        prev = prev->next;
    prev->next = next;
    next = this;
}

} // namespace Corvane
