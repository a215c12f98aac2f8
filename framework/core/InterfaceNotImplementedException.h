// The interface lookup found no such interface on the object. Raised with the empty location.
#pragma once

#include <typeinfo>

#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class InterfaceNotImplementedException : public Exception
{
public:
    InterfaceNotImplementedException(const std::type_info& ifcType, const std::type_info& objectType)
        : m_ifcType(&ifcType), m_objectType(&objectType)
    {
    }
    InterfaceNotImplementedException(const InterfaceNotImplementedException& other) = default;
    CORVANE_EXCEPTION_COPIES(InterfaceNotImplementedException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const std::type_info& getIfcType() const { return *m_ifcType; }
    [[nodiscard]] const std::type_info& getObjectType() const { return *m_objectType; }

private:
    const std::type_info* m_ifcType;
    const std::type_info* m_objectType;
};

} // namespace Corvane
