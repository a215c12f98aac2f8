// The Thread of a thread that the framework did not start: made on that thread, which it binds to the
// framework (context, thread-local table) until it goes away on the same thread.
#pragma once

#include "framework/platform/Thread.h"

namespace Corvane
{

class IRuntimeAlloc;

class AttachedThread : public Thread
{
public:
    // alloc: where the context lives (null: the heap). registerWithMaster lists the context with the
    // master thread, which keeps it until exit; when no master exists yet the calling thread becomes the
    // master and this object stays unattached.
    explicit AttachedThread(IRuntimeAlloc* alloc = nullptr, bool registerWithMaster = false);
    ~AttachedThread() noexcept(false) override;

    // False when the calling thread had a Thread already.
    [[nodiscard]] bool isAttached() const { return attached; }

private:
    bool attached;
};

} // namespace Corvane
