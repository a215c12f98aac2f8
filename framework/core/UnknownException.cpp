#include "framework/core/UnknownException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

void UnknownException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Unknown exception (not std::exception)");
}

} // namespace Corvane
