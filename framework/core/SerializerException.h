// Errors of the serializer. SubsectionException names a section an error passed through and is only
// ever attached as a reason; the two others report strict or required record fields.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/StringCore.h"

namespace Corvane
{

class SerializerException : public virtual Exception
{
protected:
    SerializerException() = default;
    SerializerException(const SerializerException&) = default;
};

class SubsectionException : public SerializerException
{
public:
    // The name is shared, never copied.
    SubsectionException(const CodeLocation& location, const StringCore<char>& section);
    SubsectionException(const SubsectionException& other) = default;
    ~SubsectionException() override;
    CORVANE_EXCEPTION_COPIES(SubsectionException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const StringCore<char>& getSection() const { return m_section; }

private:
    StringCore<char> m_section;
};

class RequiredSectionException : public SubsectionException
{
public:
    RequiredSectionException(const CodeLocation& location, const StringCore<char>& section);
    RequiredSectionException(const RequiredSectionException& other) = default;
    ~RequiredSectionException() override;
    CORVANE_EXCEPTION_COPIES(RequiredSectionException)

    void message(ExceptionMsg& msg) const override;
};

class UnexpectedSectionException : public SubsectionException
{
public:
    UnexpectedSectionException(const CodeLocation& location, const StringCore<char>& section);
    UnexpectedSectionException(const UnexpectedSectionException& other) = default;
    ~UnexpectedSectionException() override;
    CORVANE_EXCEPTION_COPIES(UnexpectedSectionException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
