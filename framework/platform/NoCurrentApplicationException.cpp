/*
 * Supplies a fixed text without arguments that tells the programmer what to declare.
 */
#include "framework/platform/NoCurrentApplicationException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

void NoCurrentApplicationException::message(ExceptionMsg& msg) const
{
    msg.setPattern("No current application. You have to declare at least one object that extends App class");
}

} // namespace Corvane
