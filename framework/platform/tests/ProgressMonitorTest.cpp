// Progress monitor: nested actions, clamping, reports per closed step, polled monitors, inert actions.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "framework/core/MessageImpl.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/Thread.h"

using namespace Corvane;

namespace
{

const char* const codeW = "W";
const char* const codeD = "D";

// Logs every report as "step <position>/<steps>;" or "state <code> <text>;".
class LogMonitor : public ProgressMonitor
{
public:
    void reportStep(const Action& action) override
    {
        log += "step " + std::to_string(action.getPosition()) + "/" + std::to_string(action.getSteps()) + ";";
    }
    void reportState(const Action& action) override
    {
        log += "state ";
        log += action.getCode() != nullptr ? *action.getCode() : "-";
        log += ";";
    }
    std::string log;
};

class PolledMonitor : public ProgressMonitor
{
public:
    bool isPolled() const override { return true; }
    void lock() override { ++locks; }
    void unlock() override { --locks; }
    void reportStep(const Action&) override { ++reports; }
    int locks = 0;
    int reports = 0;
};

void monitorInThread(std::string* log)
{
    LogMonitor own; // the slot was made at start-up, so this thread's table has room for it
    ProgressMonitor::Action action(2);
    action.nextStep();
    action.nextStep();
    *log = own.log + (ProgressMonitor::getCurrent() == &own ? "current" : "other");
}

// First in this file: the program's first use of a monitor is on a started thread, which has room for the
// monitor's slot only because static initialisation made it.
TEST(ProgressMonitorTest, MonitorWorksInAStartedThread)
{
    std::string log;
    Thread thread;
    thread.start(MessageImpl2Fn<void (*)(std::string*), std::string*, void>(&monitorInThread, &log));
    thread.join();
    EXPECT_EQ(log, "step 1/2;current");
    EXPECT_EQ(ProgressMonitor::getCurrent(), nullptr);
}

TEST(ProgressMonitorTest, NestedActionsNarrowTheFraction)
{
    LogMonitor monitor;
    EXPECT_EQ(ProgressMonitor::getCurrent(), &monitor);
    EXPECT_FLOAT_EQ(monitor.getProgress(), 0.0f);
    ProgressMonitor::Action outer(4);
    outer.nextStep();
    outer.nextStep(); // second step: [1/4, 2/4]
    EXPECT_FLOAT_EQ(monitor.getProgress(), 0.25f);
    {
        ProgressMonitor::Action inner(10);
        for (int i = 0; i < 4; ++i)
            inner.nextStep(); // fourth step: [3/10, 4/10]
        EXPECT_FLOAT_EQ(monitor.getProgress(), 0.325f);
        {
            ProgressMonitor::Action empty(0); // [0, 1]: no narrowing
            EXPECT_FLOAT_EQ(monitor.getProgress(), 0.325f);
            EXPECT_EQ(monitor.getTopAction(), &empty);
        }
        inner.setPos(10);
        EXPECT_FLOAT_EQ(monitor.getProgress(), 0.5f); // never beyond the parent's step
    }
    EXPECT_EQ(monitor.getTopAction(), &outer);
    EXPECT_FLOAT_EQ(monitor.getProgress(), 0.25f);
}

TEST(ProgressMonitorTest, PositionsClampToTheNumberOfSteps)
{
    LogMonitor monitor;
    ProgressMonitor::Action action(3);
    action.setPos(20);
    EXPECT_EQ(action.getPosition(), 3u);
    EXPECT_EQ(action.getReportedPosition(), 3u);
    action.nextStep();
    action.nextStep();
    EXPECT_EQ(action.getPosition(), 3u);
    EXPECT_EQ(monitor.log, "step 3/3;"); // the repeated position is reported once
}

TEST(ProgressMonitorTest, OneReportPerClosedStep)
{
    LogMonitor monitor;
    {
        ProgressMonitor::Action loop(3);
        for (int item = 0; item < 3; ++item)
        {
            loop.nextStep();                      // reports the item before as done
            loop.setDescription(&codeW, L"item"); // the same code and text: reported the first time only
        }
    } // the last item is reported when the action closes
    EXPECT_EQ(monitor.log, "state W;step 1/3;step 2/3;step 3/3;");
    monitor.log.clear();
    {
        ProgressMonitor::Action done(2);
        done.setPos(2);
    } // nothing left to report
    EXPECT_EQ(monitor.log, "step 2/2;");
}

TEST(ProgressMonitorTest, WeightedStepsReportEachFinishedPhaseOnce)
{
    LogMonitor monitor;
    {
        ProgressMonitor::Action phases(10);
        phases.advance(3); // nothing finished yet
        EXPECT_FLOAT_EQ(monitor.getProgress(), 0.0f);
        phases.advance(0); // the first phase is done: reported; an empty phase moves nothing
        phases.advance(5);
        EXPECT_FLOAT_EQ(monitor.getProgress(), 0.3f);
        phases.advance(0xFFFFFFFFu); // clamped at the total
        EXPECT_EQ(phases.getPosition(), 10u);
    }
    EXPECT_EQ(monitor.log, "step 3/10;step 8/10;step 10/10;");
}

TEST(ProgressMonitorTest, DescriptionChangesAreComparedByPointer)
{
    LogMonitor monitor;
    ProgressMonitor::Action action(1);
    const wchar_t* text = L"x";
    action.setDescription(&codeW, text);
    action.setDescription(&codeD, text);
    action.setDescription(&codeD, L"y");
    action.updateState();
    action.updateStep();
    EXPECT_EQ(monitor.log, "state W;state D;state D;state D;step 0/1;");
    const ProgressMonitor::ActionDesc desc = monitor.getActionDesc(&action);
    EXPECT_EQ(desc.code, &codeD);
    EXPECT_STREQ(desc.text, L"y");
}

TEST(ProgressMonitorTest, PolledMonitorIsReadUnderItsLockAndGetsNoReports)
{
    PolledMonitor monitor;
    std::optional<ProgressMonitor::Action> action;
    action.emplace(2);
    action->setDescription(&codeW, L"polled");
    action->nextStep();
    action->nextStep();
    const ProgressMonitor::Action* const address = &*action;
    const ProgressMonitor::ActionDesc desc = monitor.getActionDesc(address);
    EXPECT_EQ(desc.code, &codeW);
    EXPECT_FLOAT_EQ(monitor.getProgress(), 0.5f);
    action.reset();
    const ProgressMonitor::ActionDesc gone = monitor.getActionDesc(address); // closed: only compared
    EXPECT_EQ(gone.code, nullptr);
    EXPECT_EQ(gone.text, nullptr);
    EXPECT_EQ(monitor.reports, 0);
    EXPECT_EQ(monitor.locks, 0);
}

void withoutMonitor(std::string* log)
{
    *log += ProgressMonitor::getCurrent() == nullptr ? "none;" : "some;";
    ProgressMonitor::Action action(5);
    action.nextStep();
    action.setPos(3);
    action.setDescription(&codeW, L"x");
    *log += action.getMonitor() == nullptr ? "inert;" : "live;";
    *log += std::to_string(action.getPosition()) + ";";
}

TEST(ProgressMonitorTest, EachThreadHasItsOwnMonitorAndActionsWithoutOneAreInert)
{
    LogMonitor monitor;
    std::string log;
    Thread thread;
    thread.start(MessageImpl2Fn<void (*)(std::string*), std::string*, void>(&withoutMonitor, &log));
    thread.join();
    EXPECT_EQ(log, "none;inert;3;");
    EXPECT_EQ(monitor.log, "");
}

TEST(ProgressMonitorTest, NewMonitorReplacesTheCurrentOneUntilItGoes)
{
    LogMonitor first;
    {
        LogMonitor second;
        EXPECT_EQ(ProgressMonitor::getCurrent(), &second);
        ProgressMonitor::Action action(1);
        action.nextStep();
    }
    EXPECT_EQ(ProgressMonitor::getCurrent(), nullptr); // the first is not restored
    ProgressMonitor::Action inert(1);
    EXPECT_EQ(inert.getMonitor(), nullptr);
    EXPECT_EQ(first.log, "");
}

} // namespace
