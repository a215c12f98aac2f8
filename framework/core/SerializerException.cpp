/*
 * Builds the message texts of the section errors. Each message() sets its pattern and streams the
 * section name in as the value for '%1'. The name is held once, in SubsectionException, and the
 * derived classes read it through getSection().
 */
#include "framework/core/SerializerException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

namespace
{
const char* const subsectionText = "Exception has been thrown inside of section '%1'";
const char* const requiredText = "Section '%1' is required but missing";
const char* const unexpectedText = "Section '%1' is not allowed or expected: ";
} // namespace

SubsectionException::SubsectionException(const CodeLocation& location, const StringCore<char>& section)
    : Exception(location), m_section(section)
{
}

SubsectionException::~SubsectionException() = default;

void SubsectionException::message(ExceptionMsg& msg) const
{
    msg.setPattern(subsectionText) << m_section;
}

// Exception is a virtual base, so the most derived class has to initialise it itself; the
// Exception(location) in SubsectionException's constructor is skipped when that class is only a
// base subobject.
RequiredSectionException::RequiredSectionException(const CodeLocation& location,
                                                   const StringCore<char>& section)
    : Exception(location), SubsectionException(location, section)
{
}

RequiredSectionException::~RequiredSectionException() = default;

void RequiredSectionException::message(ExceptionMsg& msg) const
{
    msg.setPattern(requiredText) << getSection();
}

UnexpectedSectionException::UnexpectedSectionException(const CodeLocation& location,
                                                       const StringCore<char>& section)
    : Exception(location), SubsectionException(location, section)
{
}

UnexpectedSectionException::~UnexpectedSectionException() = default;

void UnexpectedSectionException::message(ExceptionMsg& msg) const
{
    msg.setPattern(unexpectedText) << getSection();
}

} // namespace Corvane
