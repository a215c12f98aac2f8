/*
 * Builds the texts for the exhausted-object errors. Each message override asks the base class for
 * the recorded type, turns it into a readable name and inserts it into a pattern of its own, so
 * the three classes differ here only in the pattern they choose.
 */
#include "framework/core/NoMoreObjects.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

const char* NoMoreObjects::getStaticDesc() const
{
    return "Program encounters this exception, when it tries to work with more objects than it is available. "
           "Exception is being used with iterators";
}

void NoMoreObjects::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern(msgNoMoreObjects) << type.c_str();
}

void WriteIteratorNoSpace::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern(msgWriteIteratorNoSpace) << type.c_str();
}

void IteratorNoMoreItems::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern(msgIteratorNoMoreItems) << type.c_str();
}

} // namespace Corvane
