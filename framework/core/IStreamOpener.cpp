/*
 * Holds the process-wide opener as a plain, unowned pointer; constant initialization keeps a
 * setDefault made during static initialization from being overwritten later.
 */
#include "framework/core/IStreamOpener.h"

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

namespace
{

constinit IStreamOpener* defaultOpener = nullptr;

} // namespace

void IStreamOpener::setDefault(IStreamOpener* opener) noexcept
{
    defaultOpener = opener;
}

IStreamOpener& IStreamOpener::getDefault()
{
    if (defaultOpener == nullptr)
        throwNullPointerException(CORVANE_LOC("Corvane::IStreamOpener::getDefault"));
    return *defaultOpener;
}

} // namespace Corvane
