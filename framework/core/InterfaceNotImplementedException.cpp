#include "framework/core/InterfaceNotImplementedException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/TypeName.h"

namespace Corvane {

void InterfaceNotImplementedException::message(ExceptionMsg& msg) const
{
    const std::string object = _intr::readableTypeName(*m_objectType);
    const std::string ifc = _intr::readableTypeName(*m_ifcType);
    msg.setPattern("Object '%1' doesn't implement the interface '%2'") << object.c_str() << ifc.c_str();
}

} // namespace Corvane
