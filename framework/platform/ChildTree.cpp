#include "framework/platform/ChildTree.h"

#include <windows.h>

#include <atomic>

#include "framework/platform/LLMutex.h"

namespace Corvane
{

namespace
{

// The running trees of the process; the lock guards the list and every job in it.
struct RunningTrees
{
    LLMutex lock;
    ChildTree* first = nullptr;
    std::atomic<bool> stopped{false};
};

RunningTrees& runningTrees()
{
    static RunningTrees trees;
    return trees;
}

// A program started with CREATE_BREAKAWAY_FROM_JOB leaves the job (the system refuses the start otherwise);
// everything else stays in it.
bool setKillOnClose(HANDLE job, bool kill)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_BREAKAWAY_OK | (kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0);
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != FALSE;
}

// Waits until the job holds no process or the deadline (a tick count) has passed.
void waitForEmptyJob(HANDLE job, DWORD deadline)
{
    for (;;)
    {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0 || static_cast<LONG>(GetTickCount() - deadline) >= 0)
            return;
        Sleep(10);
    }
}

} // namespace

ChildTree::~ChildTree()
{
    finish();
}

void* ChildTree::makeJob()
{
    finish();
    job.reset(CreateJobObjectW(nullptr, nullptr));
    if (job.isValid() && !setKillOnClose(job.get(), true))
        job.reset();
    return job.isValid() ? job.get() : nullptr;
}

bool ChildTree::hold(void* child, bool joined)
{
    if (job.isValid() && !joined && !AssignProcessToJobObject(job.get(), child))
        job.reset();
    RunningTrees& trees = runningTrees();
    const LLMutex::Hold locked(trees.lock);
    if (trees.stopped.load())
    {
        job.reset(); // ends the child with it
        return false;
    }
    process = child;
    previous = nullptr;
    next = trees.first;
    if (next != nullptr)
        next->previous = this;
    trees.first = this;
    linked = true;
    return true;
}

void ChildTree::finish() noexcept
{
    if (linked)
    {
        RunningTrees& trees = runningTrees();
        const LLMutex::Hold locked(trees.lock);
        if (previous != nullptr)
            previous->next = next;
        else
            trees.first = next;
        if (next != nullptr)
            next->previous = previous;
        next = previous = nullptr;
        linked = false;
    }
    if (job.isValid())
    {
        setKillOnClose(job.get(), false);
        job.reset();
    }
    process = nullptr;
}

void ChildTree::stopAll(std::uint32_t exitCode, std::uint32_t waitMs)
{
    RunningTrees& trees = runningTrees();
    const LLMutex::Hold locked(trees.lock);
    trees.stopped.store(true);
    for (ChildTree* tree = trees.first; tree != nullptr; tree = tree->next)
    {
        if (tree->job.isValid())
            TerminateJobObject(tree->job.get(), exitCode);
        else
            TerminateProcess(tree->process, exitCode);
    }
    // The owners leave the list only after the lock is free again, so every handle stays valid meanwhile.
    const DWORD deadline = GetTickCount() + waitMs;
    for (ChildTree* tree = trees.first; tree != nullptr; tree = tree->next)
    {
        const DWORD now = GetTickCount();
        const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
        WaitForSingleObject(tree->process, left);
        if (tree->job.isValid())
            waitForEmptyJob(tree->job.get(), deadline);
    }
}

bool ChildTree::isStopped() noexcept
{
    return runningTrees().stopped.load();
}

} // namespace Corvane
