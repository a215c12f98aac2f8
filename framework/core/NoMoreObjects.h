// No more objects of a type: the base of the exhausted-iterator and full-output errors.
#pragma once

#include <typeinfo>

#include "framework/core/ExceptionClone.h"
#include "framework/core/SystemException.h"

namespace Corvane
{

class NoMoreObjects : public virtual Exception
{
public:
    NoMoreObjects(const CodeLocation& location, const std::type_info& type)
        : Exception(location), m_type(&type)
    {
    }
    NoMoreObjects(const NoMoreObjects& other) = default;
    CORVANE_EXCEPTION_COPIES(NoMoreObjects)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const std::type_info& getType() const { return *m_type; }

private:
    const std::type_info* m_type;
};

// A write iterator or output had no room for an item of the type.
class WriteIteratorNoSpace : public NoMoreObjects, public IteratorException
{
public:
    WriteIteratorNoSpace(const CodeLocation& location, const std::type_info& itemType)
        : Exception(location), NoMoreObjects(location, itemType)
    {
    }
    WriteIteratorNoSpace(const WriteIteratorNoSpace& other) = default;
    CORVANE_EXCEPTION_COPIES(WriteIteratorNoSpace)

    void message(ExceptionMsg& msg) const override;
};

// An iterator was asked for an item past its end.
class IteratorNoMoreItems : public NoMoreObjects, public IteratorException
{
public:
    IteratorNoMoreItems(const CodeLocation& location, const std::type_info& itemType)
        : Exception(location), NoMoreObjects(location, itemType)
    {
    }
    IteratorNoMoreItems(const IteratorNoMoreItems& other) = default;
    CORVANE_EXCEPTION_COPIES(IteratorNoMoreItems)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
