// The application object's interface: its registry (IServices), the run (start with the command-line
// items) and the hooks the start-up and the threads call.
#pragma once

#include <cstdint>

#include "framework/core/ArrayRef.h"
#include "framework/core/ConstStringT.h"
#include "framework/platform/IServices.h"

namespace Corvane
{

class Exception;

// The command-line items: the program name first.
using CmdLineItems = ArrayRef<const ConstStringT<wchar_t>>;

class IApp : public IServices
{
public:
    // Runs the application; returns the exit code.
    virtual std::int32_t start(CmdLineItems items) = 0;
    // An exception that left start.
    virtual void onException(const Exception& exception) = 0;
    // The exit code after an exception.
    virtual std::int32_t getExitCodeOnException() = 0;
    virtual bool stop() = 0;
    virtual void beforeStart() = 0;
    virtual void afterStart() = 0;
    // An exception that left a thread's message.
    virtual void onThreadException(const Exception& exception) = 0;
};

} // namespace Corvane
