/*
 * Builds the text on demand from the two stored types; the object's name goes in first, then the
 * interface's, the reverse of the constructor's parameter order.
 */
#include "framework/core/InterfaceNotImplementedException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

void InterfaceNotImplementedException::message(ExceptionMsg& msg) const
{
    const std::string object = _intr::readableTypeName(*m_objectType);
    const std::string ifc = _intr::readableTypeName(*m_ifcType);
    msg.setPattern(msgInterfaceNotImplemented) << object.c_str() << ifc.c_str();
}

} // namespace Corvane
