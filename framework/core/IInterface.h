// Root of service interfaces, with the lookup of further interfaces of the same object by type.
// A class may answer a request with a member object by overriding handleIfcRequest.
#pragma once

#include <typeinfo>

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

class IInterface
{
public:
    // A request for one interface.
    class IInterfaceRequest
    {
    public:
        // The object viewed as the requested interface, or null.
        virtual void* castObject(IInterface* object) const = 0;
        virtual const void* castConstObject(const IInterface* object) const = 0;
        virtual const std::type_info& getIfcType() const = 0;

    protected:
        ~IInterfaceRequest() = default;
    };

    // The request for interface I: a checked down-cast of the object.
    template <class I> class IfcProxy : public IInterfaceRequest
    {
    public:
        void* castObject(IInterface* object) const override { return dynamic_cast<I*>(object); }
        const void* castConstObject(const IInterface* object) const override
        {
            return dynamic_cast<const I*>(object);
        }
        const std::type_info& getIfcType() const override { return typeid(I); }
    };

    virtual ~IInterface() noexcept(false) {}
    virtual void* handleIfcRequest(const IInterfaceRequest& request) { return request.castObject(this); }
    virtual const void* handleIfcRequest(const IInterfaceRequest& request) const
    {
        return request.castConstObject(this);
    }

    // The object as interface I, or null when it does not provide it.
    template <class I> const I* findIfc() const
    {
        return static_cast<const I*>(handleIfcRequest(IfcProxy<I>()));
    }
    template <class I> I* findIfc()
    {
        return const_cast<I*>(static_cast<const IInterface*>(this)->findIfc<I>());
    }

    // The object as interface I; raises InterfaceNotImplementedException when it does not provide it.
    template <class I> const I& getIfc() const
    {
        const I* ifc = findIfc<I>();
        if (ifc == nullptr)
            throwInterfaceNotImplemented(typeid(I), typeid(*this));
        return *ifc;
    }
    template <class I> I& getIfc()
    {
        return const_cast<I&>(static_cast<const IInterface*>(this)->getIfc<I>());
    }
};

} // namespace Corvane
