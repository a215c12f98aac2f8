// One started child and what it starts, held by a job object of their own while the child runs; a program
// started to break away from the job (CREATE_BREAKAWAY_FROM_JOB) leaves it and is let go. The tree owns its
// job (which ends every process in it when the last handle goes); the child's process handle stays with its
// owner. The running trees of a process form one list, so that a stop ends them all at once from any
// thread and refuses every later start.
#pragma once

#include <cstdint>

#include "framework/platform/KernelHandle.h"

namespace Corvane
{

class ChildTree
{
public:
    ChildTree() noexcept = default;
    ChildTree(const ChildTree&) = delete;
    ChildTree& operator=(const ChildTree&) = delete;
    // Lets go of a tree still held (as finish does).
    ~ChildTree();

    // Lets go of a tree still held and makes the job of the next child, which ends everything in it once its
    // handle closes: given to the system with the child's creation, the child is in it from its first moment,
    // so that this process ending at any point while it starts the child (ended from outside) ends the child
    // too. The job's handle, or null where the system makes none.
    void* makeJob();
    // Holds the child (created suspended, not resumed yet) and what it will start in the job, and joins the
    // running trees; joined says that the child was created in the job, else it is put in now. False after a
    // stop: nothing is held then and the caller ends the child. A child the system does not let into the job
    // (a job of another that allows no nesting) runs without it; a stop then ends the child alone.
    bool hold(void* process, bool joined);
    // The child has ended: leaves the running trees and closes the job without ending what is left in it,
    // so programs the child started to run on (in the background) outlive it.
    void finish() noexcept;

    // Ends every running tree with the exit code and refuses every later hold; returns once the trees have
    // ended or waitMs has passed. Any thread; a second stop only waits again.
    static void stopAll(std::uint32_t exitCode, std::uint32_t waitMs);
    // True once stopAll has begun.
    [[nodiscard]] static bool isStopped() noexcept;

private:
    KernelHandle job;
    void* process = nullptr;
    bool linked = false;
    ChildTree* next = nullptr;
    ChildTree* previous = nullptr;
};

} // namespace Corvane
