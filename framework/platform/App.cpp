/*
 * Construction puts the object into the application list; stop only sets the flag isStopping
 * reads.
 */
#include "framework/platform/App.h"

namespace Corvane
{

App::App(std::int32_t appPriority) : AppBase(appPriority)
{
    registerApp(*this);
}

App::~App() noexcept(false) {}

bool App::stop()
{
    stopFlag.store(true);
    return true;
}

} // namespace Corvane
