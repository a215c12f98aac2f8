/*
 * Maps each type to a linked stack of implementations, so the latest registration answers requests
 * and removing it brings the one before it back. Both request handlers share one lookup and leave
 * the cast to the request object. The removals erase a map entry together with its last node,
 * which lets a lookup read a missing entry as "not registered".
 */
#include "framework/platform/Services.h"

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

// Frees only the list nodes; the implementations they point to are left alone, since their owners
// delete them.
Services::~Services() noexcept(false)
{
    auto it = registry.getFwIter();
    while (it.hasItems())
    {
        List& list = it.getNext().value;
        for (Node* node = list.head; node != nullptr;)
        {
            // The successor is read first because the node is gone after the delete.
            Node* next = node->next;
            delete node;
            node = next;
        }
        list.head = list.tail = nullptr;
    }
}

IInterface* Services::newest(const std::type_info& type) const
{
    const auto* entry = registry.find(&type);
    if (entry == nullptr)
        return nullptr;
    // A missing entry is a normal null answer, while an entry with no node breaks the registry's
    // rule and raises.
    if (entry->value.head == nullptr)
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::Services::queryIfc"), typeid(IInterface*));
    return entry->value.head->implementation;
}

void* Services::handleIfcRequest(const IInterfaceRequest& request)
{
    IInterface* implementation = newest(request.getIfcType());
    return implementation == nullptr ? nullptr : request.castObject(implementation);
}

const void* Services::handleIfcRequest(const IInterfaceRequest& request) const
{
    const IInterface* implementation = newest(request.getIfcType());
    return implementation == nullptr ? nullptr : request.castConstObject(implementation);
}

void Services::addService(const std::type_info& type, IInterface* implementation)
{
    // A null implementation acts as an undo: it pops the newest registration of the type.
    if (implementation == nullptr)
    {
        removeService(type);
        return;
    }
    List& list = registry[&type];
    // The new node goes in front, so after adding A and then B the list is B, A and requests get
    // B. The tail changes only for the first node.
    Node* node = new Node{implementation, list.head};
    if (list.head == nullptr)
        list.tail = node;
    list.head = node;
}

void Services::removeService(const std::type_info& type, IInterface* implementation)
{
    if (implementation == nullptr)
    {
        removeService(type);
        return;
    }
    auto* entry = registry.find(&type);
    if (entry == nullptr)
        return;
    List& list = entry->value;
    Node* prev = nullptr;
    // Stops at the first match from the newest end, so an implementation registered twice keeps
    // its older registration. With C, B, A, removing B links C to A, and removing A makes B the
    // tail.
    for (Node* node = list.head; node != nullptr; prev = node, node = node->next)
    {
        if (node->implementation != implementation)
            continue;
        if (prev != nullptr)
            prev->next = node->next;
        else
            list.head = node->next;
        if (list.tail == node)
            list.tail = prev;
        delete node;
        // The erase destroys the list that the reference names, so nothing may touch it
        // afterwards.
        if (list.head == nullptr)
            registry.erase(&type);
        return;
    }
}

void Services::removeService(const std::type_info& type)
{
    auto* entry = registry.find(&type);
    if (entry == nullptr)
        return;
    List& list = entry->value;
    Node* node = list.head;
    if (node != nullptr)
    {
        list.head = node->next;
        if (list.head == nullptr)
            list.tail = nullptr;
        delete node;
    }
    if (list.head == nullptr)
        registry.erase(&type);
}

unsigned Services::countServices(const std::type_info& type) const
{
    const auto* entry = registry.find(&type);
    unsigned count = 0;
    if (entry != nullptr)
        for (const Node* node = entry->value.head; node != nullptr; node = node->next)
            ++count;
    return count;
}

} // namespace Corvane
