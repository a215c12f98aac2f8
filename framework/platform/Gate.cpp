#include "framework/platform/Gate.h"

#include <windows.h>

namespace Corvane
{

void Gate::add(WaitSlot& slot)
{
    if (gateState == closed)
    {
        SyncPt::add(slot);
        MemoryBarrier();
        if (gateState == open && remove(slot))
            slot.slotState = WaitSlot::signalled;
        return;
    }
    if (slot.slotState != WaitSlot::waiting)
        slot.slotState = WaitSlot::signalled;
}

void Gate::openGate()
{
    InterlockedExchange(&gateState, open);
    notifyAll();
}

void Gate::closeGate()
{
    InterlockedExchange(&gateState, closed);
}

} // namespace Corvane
