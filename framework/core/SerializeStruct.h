// SerializeStruct: one record whose fields are sections that may stand in any order. Fields whose
// section is not next are queued (nodes from a cluster factory) and claimed when their section comes;
// the record ends when the object goes out of scope. Field names must outlive the record (literals do).
//
//     SerializeStruct<Serializer<Reader_t>> rec(ser);
//     rec("name", r.name); rec("size", r.size);
#pragma once

#include <exception>
#include <typeinfo>

#include "framework/core/ClusterFactory.h"
#include "framework/core/Serializer.h"
#include "framework/core/StdFactory.h"

namespace Corvane
{

template <class Ser, class Naming = StdSectionName> class SerializeStruct
{
public:
    using ReadRoutine = void (*)(Ser&, void*);

    struct PendingField
    {
        void* member;
        ConstStringT<char> name;
        ReadRoutine read;
        bool required;
        PendingField* next;
    };

    class PendingList
    {
    public:
        PendingList() = default;
        PendingList(const PendingList&) = delete;
        PendingList& operator=(const PendingList&) = delete;
        ~PendingList() noexcept(false) { clear(); }

        [[nodiscard]] bool isEmpty() const { return head == nullptr; }
        [[nodiscard]] PendingField* getFirst() const { return head; }

        void add(const PendingField& field)
        {
            PendingField* node = factory.template create<PendingField>(field);
            node->next = nullptr;
            if (tail)
                tail->next = node;
            else
                head = node;
            tail = node;
        }
        // Unlinks and frees the node wherever it is.
        void remove(PendingField* node)
        {
            PendingField* prev = nullptr;
            for (PendingField* p = head; p; prev = p, p = p->next)
            {
                if (p != node)
                    continue;
                (prev ? prev->next : head) = p->next;
                if (tail == p)
                    tail = prev;
                factory.destroy(p);
                return;
            }
        }
        void clear()
        {
            while (head)
            {
                PendingField* p = head;
                head = p->next;
                factory.destroy(p);
            }
            tail = nullptr;
        }

    private:
        PendingField* head = nullptr;
        PendingField* tail = nullptr;
        ClusterFactory<StdFactory, CFTraits> factory;
    };

    explicit SerializeStruct(Ser& s, bool strictRecord = false)
        : ser(s), strict(strictRecord), uncaught(std::uncaught_exceptions())
    {
    }
    SerializeStruct(const SerializeStruct&) = delete;
    SerializeStruct& operator=(const SerializeStruct&) = delete;

    // Ends the record (reading side) unless an exception is propagating.
    ~SerializeStruct() noexcept(false)
    {
        if constexpr (Ser::isReading)
        {
            if (std::uncaught_exceptions() <= uncaught)
                commit();
        }
    }

    // One field. Reading: true when its section came next and was read, else the field is queued.
    template <class T> bool operator()(ConstStringT<char> name, T& member, bool required = false)
    {
        auto& stream = ser.getStream();
        if constexpr (!Ser::isReading)
        {
            (void)required;
            if (!stream.openSection(name))
                return false;
            _intr::exchangeMember(ser, member);
            stream.put(L'}');
            return true;
        }
        else
        {
            ConstStringT<char> wanted = name;
            if (stream.openSection(wanted))
            {
                _intr::exchangeMember(ser, member);
                stream.skipValue(L"}");
                if (!pending.isEmpty())
                    readPending();
                return true;
            }
            pending.add(PendingField{&member, name, &readField<T>, required, nullptr});
            return false;
        }
    }

    // Claims the sections of queued fields up to the ',' ']' or '}' that ends the record, skips sections
    // no field asks for, then drops what is still queued (a required field raises).
    void commit()
    {
        if constexpr (Ser::isReading)
        {
            auto& stream = ser.getStream();
            while (!pending.isEmpty())
            {
                if (!stream.isPending() && isRecordEnd(stream.peekNonSpace()))
                    break;
                if (readPending())
                    continue;
                ConstStringT<char> name;
                if (stream.openSection(name))
                {
                    stream.skipValue(L"}");
                    continue;
                }
                // Neither a section header nor the end of the record: a syntax error, never a skip.
                if (!stream.isPending())
                    stream.expectSection();
                if (strict)
                {
                    static const char* const fn =
                        _intr::memberFunctionName(typeid(SerializeStruct), "commit");
                    throw UnexpectedSectionException(CORVANE_LOC(fn),
                                                     StringCore<char>(name.getData(), name.getLength()));
                }
                ConstStringT<char> claim = name;
                stream.openSection(claim);
                stream.skipValue(L"}");
            }
            while (PendingField* node = pending.getFirst())
            {
                if (node->required)
                {
                    static const char* const fn =
                        _intr::memberFunctionName(typeid(SerializeStruct), "commit");
                    throw RequiredSectionException(
                        CORVANE_LOC(fn), StringCore<char>(node->name.getData(), node->name.getLength()));
                }
                pending.remove(node);
            }
        }
    }

private:
    template <class T> static void readField(Ser& s, void* member)
    {
        _intr::exchangeMember(s, *static_cast<T*>(member));
    }

    static bool isRecordEnd(wchar_t c) { return c == L',' || c == L']' || c == L'}'; }

    PendingField* findPending(ConstStringT<char> name) const
    {
        for (PendingField* p = pending.getFirst(); p; p = p->next)
            if (Naming::equal(p->name, name))
                return p;
        return nullptr;
    }

    // Reads every queued field whose section follows; true when it consumed a field or an
    // empty-named section.
    bool readPending()
    {
        auto& stream = ser.getStream();
        bool consumed = false;
        for (;;)
        {
            ConstStringT<char> name;
            if (stream.openSection(name))
            {
                stream.skipValue(L"}");
                consumed = true;
            }
            else
            {
                if (!stream.isPending())
                    return consumed;
                PendingField* node = findPending(name);
                if (!node)
                    return consumed;
                ConstStringT<char> claim = name;
                stream.openSection(claim);
                node->read(ser, node->member);
                stream.skipValue(L"}");
                pending.remove(node);
                consumed = true;
            }
            if (stream.isPending())
                continue;
            if (isRecordEnd(stream.peekNonSpace()))
                return consumed;
        }
    }

    Ser& ser;
    PendingList pending;
    bool strict;
    int uncaught;
};

} // namespace Corvane
