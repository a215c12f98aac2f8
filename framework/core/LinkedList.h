// Singly linked list with a tail pointer (work queues, per-interface service lists, solver value lists).
// The list owns its nodes; the factory makes and frees them (heap, or a shared cluster allocator).
#pragma once

#include <exception>
#include <typeinfo>
#include <utility>

#include "framework/core/FactoryOps.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class T, class Factory> class LinkedList
{
public:
    struct Node
    {
        T value;
        Node* next;
        Node(const T& v, Node* n) : value(v), next(n) {}
    };

    // {current node, the node before it}; returned by the insert operations standing on the new node.
    class Iterator
    {
    public:
        Iterator() = default;
        Iterator(Node* current, Node* previous) : m_current(current), m_previous(previous) {}

        [[nodiscard]] bool hasItems() const { return m_current != nullptr; }
        T& peek() const
        {
            if (!m_current)
                raiseNoMore<2>(__LINE__);
            return m_current->value;
        }
        T& getNext()
        {
            if (!m_current)
                raiseNoMore<1>(__LINE__);
            Node* n = m_current;
            m_previous = n;
            m_current = n->next;
            return n->value;
        }
        [[nodiscard]] Node* getCurrent() const { return m_current; }
        [[nodiscard]] Node* getPrevious() const { return m_previous; }

    private:
        Node* m_current = nullptr;
        Node* m_previous = nullptr;
    };

    LinkedList() = default;
    // An empty list whose factory joins the ring of `ringOf` (a cluster factory shares its allocator).
    explicit LinkedList(const Factory& ringOf) : m_factory(ringOf) {}
    // The copy shares the source's factory and holds the values in reverse order.
    LinkedList(const LinkedList& source) : m_factory(source.m_factory)
    {
        try
        {
            for (Node* n = source.m_head; n; n = n->next)
                insertFirst(n->value);
        }
        catch (...)
        {
            clear();
            throw;
        }
    }
    // Copies (reversed, as the copy constructor) into nodes of this list's factory first, then exchanges.
    LinkedList& operator=(const LinkedList& source)
    {
        if (this != &source)
        {
            LinkedList fresh(m_factory);
            for (Node* n = source.m_head; n; n = n->next)
                fresh.insertFirst(n->value);
            std::swap(m_head, fresh.m_head);
            std::swap(m_tail, fresh.m_tail);
        }
        return *this;
    }
    ~LinkedList() noexcept(false) { clear(); }

    [[nodiscard]] bool isEmpty() const { return m_head == nullptr; }
    [[nodiscard]] Node* getHead() const { return m_head; }
    [[nodiscard]] Node* getTail() const { return m_tail; }
    [[nodiscard]] Iterator getIterator() const { return Iterator(m_head, nullptr); }

    Iterator insertFirst(const T& value)
    {
        Node* n = factoryCreate<Node>(m_factory, value, m_head);
        m_head = n;
        if (!m_tail)
            m_tail = n;
        return Iterator(n, nullptr);
    }

    Iterator add(const T& value)
    {
        Node* n = factoryCreate<Node>(m_factory, value, nullptr);
        Node* previous = m_tail;
        if (m_tail)
            m_tail->next = n;
        else
            m_head = n;
        m_tail = n;
        return Iterator(n, previous);
    }

    // Removes the head; nothing on an empty list. The list is consistent before the value is ended.
    void eraseFirst()
    {
        Node* n = m_head;
        if (!n)
            return;
        m_head = n->next;
        if (!m_head)
            m_tail = nullptr;
        factoryDestroy(m_factory, n);
    }

    // Removes the node the iterator stands on; the result stands on its successor, same predecessor.
    Iterator eraseAt(Iterator it)
    {
        Node* n = it.getCurrent();
        if (!n)
            return it;
        Node* previous = it.getPrevious();
        if (previous)
            previous->next = n->next;
        else
            m_head = n->next;
        if (n == m_tail)
            m_tail = previous;
        Iterator result(n->next, previous);
        factoryDestroy(m_factory, n);
        return result;
    }

    T& getFirst() const
    {
        if (!m_head)
            raiseNoMore<0>(__LINE__);
        return m_head->value;
    }

    // Removes every node from the head on; a failing value destructor does not stop the others, the first
    // failure passes on afterwards.
    void clear()
    {
        std::exception_ptr first;
        while (m_head)
        {
            try
            {
                eraseFirst();
            }
            catch (...)
            {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    }

    [[nodiscard]] const Factory& getFactory() const { return m_factory; }

private:
    // Raise sites: 0 getFirst, 1 Iterator::getNext, 2 Iterator::peek.
    template <int Site> [[noreturn]] static void raiseNoMore(int line)
    {
        static const char* const fn =
            _intr::memberFunctionName(typeid(LinkedList), Site == 0   ? "getFirst"
                                                          : Site == 1 ? "Iterator::getNext"
                                                                      : "Iterator::peek");
        throwIteratorNoMoreItems(CodeLocation{fn, line, fn}, typeid(T));
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Factory m_factory;
};

} // namespace Corvane
