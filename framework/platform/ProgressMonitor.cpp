/*
 * Links nested actions into a chain per thread and turns that chain into one fraction. An Action
 * finds its monitor through the thread-local slot, puts itself on top of the chain and takes
 * itself off when it ends, so topAction leads from the innermost action outwards. Step and state
 * changes are reported by the thread that makes them, while getProgress walks the chain under the
 * monitor's lock.
 */
#include "framework/platform/ProgressMonitor.h"

#include <algorithm>

#include "framework/platform/TLSHooks.h"

namespace Corvane
{

namespace
{

// The thread's current monitor: one thread-local slot, made on first use and freed at exit.
std::uint32_t monitorSlot()
{
    static TLSSlot slot;
    return slot.getIndex();
}

// Made by static initialisation at the latest, so threads started afterwards have room for it. It sits in
// this file: every program that uses ProgressMonitor links this initialiser too.
const std::uint32_t monitorSlotAtStartUp = monitorSlot();

} // namespace

ProgressMonitor::ProgressMonitor()
{
    ITLSTable& table = getTLS();
    table.remove(monitorSlot());
    table.set(monitorSlot(), this, nullptr);
}

ProgressMonitor::~ProgressMonitor()
{
    try
    {
        // The slot is per thread, so this clears the entry of the thread that runs the destructor,
        // even if a later monitor has taken it over.
        getTLS().remove(monitorSlot());
    }
    catch (...)
    {
    }
}

ProgressMonitor* ProgressMonitor::getCurrent()
{
    return static_cast<ProgressMonitor*>(getTLS().get(monitorSlot()));
}

// Narrows [low, high] by every action from the outermost to this one.
void ProgressMonitor::narrow(const Action* action, float& low, float& high)
{
    if (action == nullptr)
        return;
    // Outer actions come first because an inner one subdivides the interval they leave: [0.25,
    // 0.5] outside and [0.5, 1] inside give [0.375, 0.5].
    narrow(action->previous, low, high);
    float a = 0.0f;
    float b = 1.0f;
    action->getInterval(a, b);
    const float width = high - low;
    high = low + width * b;
    low = low + width * a;
}

float ProgressMonitor::getProgress()
{
    lock();
    float low = 0.0f;
    float high = 1.0f;
    narrow(topAction, low, high);
    unlock();
    return low;
}

ProgressMonitor::ActionDesc ProgressMonitor::getActionDesc(const Action* action)
{
    if (!isPolled())
        return ActionDesc{action->code, action->text};
    lock();
    ActionDesc desc{nullptr, nullptr};
    // Only addresses are compared, since the action may be gone by now; code and text are read
    // from the entry still in the chain.
    for (const Action* a = topAction; a != nullptr; a = a->previous)
        if (a == action)
        {
            desc = ActionDesc{a->code, a->text};
            break;
        }
    unlock();
    return desc;
}

ProgressMonitor::Action::Action(std::uint32_t stepCount) : steps(stepCount)
{
    ProgressMonitor* current = ProgressMonitor::getCurrent();
    if (current == nullptr)
        return;
    current->lock();
    notify = !current->isPolled();
    monitor = current;
    previous = current->topAction;
    current->topAction = this;
    current->unlock();
}

ProgressMonitor::Action::~Action()
{
    const bool moved = notify && reportedPosition != position;
    reportedPosition = position;
    if (monitor == nullptr)
        return;
    // An exception from the report must not prevent the unlinking below, or topAction would keep
    // pointing at a destroyed action.
    try
    {
        if (moved)
            monitor->reportStep(*this);
    }
    catch (...)
    {
    }
    monitor->lock();
    monitor->topAction = previous;
    monitor->unlock();
}

void ProgressMonitor::Action::setDescription(const char* const* newCode, const wchar_t* newText)
{
    const bool changed = (notify && newCode != code) || newText != text;
    code = newCode;
    text = newText;
    if (changed && monitor != nullptr)
        monitor->reportState(*this);
}

void ProgressMonitor::Action::nextStep()
{
    // With 3 steps the first call reports nothing and moves to 1, the second reports 1 and moves
    // to 2, the third reports 2 and moves to 3; the destructor reports 3.
    const bool moved = notify && position != reportedPosition;
    reportedPosition = position;
    if (moved && monitor != nullptr)
        monitor->reportStep(*this);
    position = position < steps ? position + 1 : steps;
}

void ProgressMonitor::Action::advance(std::uint32_t weight)
{
    const bool moved = notify && position != reportedPosition;
    reportedPosition = position;
    if (moved && monitor != nullptr)
        monitor->reportStep(*this);
    // position never exceeds steps, so the subtraction cannot wrap, and comparing this way avoids
    // overflow in the sum: at 7 of 10, a weight of 5 gives 10.
    position = weight < steps - position ? position + weight : steps;
}

void ProgressMonitor::Action::setPos(std::uint32_t value)
{
    value = std::min(value, steps);
    const bool moved = notify && value != reportedPosition;
    reportedPosition = value;
    position = value;
    if (moved && monitor != nullptr)
        monitor->reportStep(*this);
}

void ProgressMonitor::Action::updateStep()
{
    if (monitor != nullptr)
        monitor->reportStep(*this);
}

void ProgressMonitor::Action::updateState()
{
    if (monitor != nullptr)
        monitor->reportState(*this);
}

void ProgressMonitor::Action::getInterval(float& low, float& high) const
{
    if (steps == 0)
    {
        low = 0.0f;
        high = 1.0f;
        return;
    }
    low = static_cast<float>(reportedPosition) / static_cast<float>(steps);
    high = static_cast<float>(position) / static_cast<float>(steps);
}

} // namespace Corvane
