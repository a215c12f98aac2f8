// Interface registry of an object: implementations registered by interface type, the newest first.
// The registry does not own what is registered.
#pragma once

#include <typeinfo>

#include "framework/core/IInterface.h"

namespace Corvane
{

class IServices : public IInterface
{
public:
    // handleIfcRequest (the two queries of IInterface) answers from the registry; queryIfc names them here.
    void* queryIfc(const IInterfaceRequest& request) { return handleIfcRequest(request); }
    const void* queryIfc(const IInterfaceRequest& request) const { return handleIfcRequest(request); }

    // Registers an implementation of type as the newest; a null implementation removes the newest.
    virtual void addService(const std::type_info& type, IInterface* implementation) = 0;
    // Removes exactly this implementation of type; a null implementation removes the newest.
    virtual void removeService(const std::type_info& type, IInterface* implementation) = 0;
    // Removes the newest implementation of type.
    virtual void removeService(const std::type_info& type) = 0;
};

} // namespace Corvane
