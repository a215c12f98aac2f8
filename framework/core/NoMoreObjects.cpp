#include "framework/core/NoMoreObjects.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/TypeName.h"

namespace Corvane {

const char* NoMoreObjects::getStaticDesc() const
{
    return "Program encounters this exception, when it tries to work with more objects than it is available. "
           "Exception is being used with iterators";
}

void NoMoreObjects::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern("There are no more objects of required type: '%1'") << type.c_str();
}

void WriteIteratorNoSpace::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern("There is no space to write object of type: '%1'") << type.c_str();
}

void IteratorNoMoreItems::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(getType());
    msg.setPattern("Iterator has no more objects of given type: '%1'") << type.c_str();
}

} // namespace Corvane
