#include "framework/platform/Gate.h"

namespace Corvane
{

void Gate::add(WaitSlot& slot)
{
    if (gateState.load() == closed)
    {
        // Both the add and the second reading are sequentially consistent: either openGate's notifyAll finds
        // the slot, or this reading finds the gate open.
        SyncPt::add(slot);
        if (gateState.load() == open && remove(slot))
            slot.slotState.store(WaitSlot::signalled);
        return;
    }
    if (slot.slotState.load() != WaitSlot::waiting)
        slot.slotState.store(WaitSlot::signalled);
}

void Gate::openGate()
{
    gateState.store(open);
    notifyAll();
}

void Gate::closeGate()
{
    gateState.store(closed);
}

} // namespace Corvane
