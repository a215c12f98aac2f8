// Per-thread progress: the thread's current monitor (held in a thread-local slot, not owned by it) sees the
// stack of Actions that code opens on its own stack. Actions nest; the monitor computes one overall fraction.
#pragma once

#include <cstdint>

namespace Corvane
{

class ProgressMonitor
{
public:
    class Action;

    // Becomes the calling thread's monitor (replacing, not destroying, any previous one).
    ProgressMonitor();
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;
    // Clears the thread's current monitor.
    virtual ~ProgressMonitor();
    virtual void lock() {}
    virtual void unlock() {}
    // The action's step moved.
    virtual void reportStep(const Action& action) {}
    // The action's code or text changed.
    virtual void reportState(const Action& action) {}
    // A polled monitor gets no step or state reports; another thread reads it.
    virtual bool isPolled() const { return false; }

    // The overall fraction of the open actions (0 when none).
    float getProgress();

    struct ActionDesc
    {
        const char* const* code;
        const wchar_t* text;
    };
    // Code and text of an action; for a polled monitor (null, null) once the action has closed.
    ActionDesc getActionDesc(const Action* action);

    // The calling thread's monitor, or null.
    static ProgressMonitor* getCurrent();
    [[nodiscard]] const Action* getTopAction() const { return topAction; }

private:
    friend class Action;
    static void narrow(const Action* action, float& low, float& high);
    Action* topAction = nullptr;
};

class ProgressMonitor::Action
{
    friend class ProgressMonitor;

public:
    // Opens an action of the given number of steps on the calling thread's monitor (inert without one).
    explicit Action(std::uint32_t steps);
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    // Reports a step not reported yet, then closes the action (actions close in reverse order of opening).
    ~Action();

    // code identifies the action by the pointer; text may be null.
    void setDescription(const char* const* code, const wchar_t* text);
    // Reports the step before and moves to the next (never beyond the number of steps).
    void nextStep();
    void setPos(std::uint32_t value);
    // Reports the position when it moved since the last report, then moves forward by weight (clamped at
    // the number of steps) without reporting: a phase of that weight begins.
    void advance(std::uint32_t weight);
    void updateStep();
    void updateState();

    [[nodiscard]] std::uint32_t getPosition() const { return position; }
    [[nodiscard]] std::uint32_t getSteps() const { return steps; }
    [[nodiscard]] std::uint32_t getReportedPosition() const { return reportedPosition; }
    [[nodiscard]] const char* const* getCode() const { return code; }
    [[nodiscard]] const wchar_t* getText() const { return text; }
    [[nodiscard]] const Action* getPrevious() const { return previous; }
    [[nodiscard]] ProgressMonitor* getMonitor() const { return monitor; }
    // [reported position / steps, position / steps]; [0, 1] for an action of 0 steps.
    void getInterval(float& low, float& high) const;

private:
    Action* previous = nullptr;
    ProgressMonitor* monitor = nullptr;
    bool notify = false;
    std::uint32_t position = 0;
    std::uint32_t steps;
    std::uint32_t reportedPosition = 0;
    const char* const* code = nullptr;
    const wchar_t* text = nullptr;
};

} // namespace Corvane
