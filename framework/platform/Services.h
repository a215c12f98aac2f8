// The interface registry: per interface type a list of implementations, newest first. Entries never hold an
// empty list. Registered implementations stay their owners'.
#pragma once

#include <typeinfo>

#include "framework/core/KeyOrder.h"
#include "framework/core/Map.h"
#include "framework/platform/IServices.h"

namespace Corvane
{

class Services : public IServices
{
public:
    Services() = default;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
    ~Services() noexcept(false) override;

    void* handleIfcRequest(const IInterfaceRequest& request) override;
    const void* handleIfcRequest(const IInterfaceRequest& request) const override;
    void addService(const std::type_info& type, IInterface* implementation) override;
    void removeService(const std::type_info& type, IInterface* implementation) override;
    void removeService(const std::type_info& type) override;

    // Registrations of a type (for tests and diagnostics).
    [[nodiscard]] unsigned countServices(const std::type_info& type) const;

private:
    struct Node
    {
        IInterface* implementation;
        Node* next;
    };
    struct List
    {
        Node* head = nullptr;
        Node* tail = nullptr;
    };

    IInterface* newest(const std::type_info& type) const;

    Map<const std::type_info*, List, TypeInfoOrder> registry;
};

} // namespace Corvane
