// Wraps a caught exception of the standard hierarchy: its text and its dynamic type. A framework
// exception caught this way is attached as the reason.
#pragma once

#include <exception>
#include <typeinfo>

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"

namespace Corvane
{

class StdException : public Exception
{
public:
    StdException(const CodeLocation& location, const std::exception& caught);
    StdException(const StdException& other) = default;
    CORVANE_EXCEPTION_COPIES(StdException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getText() const { return m_text; }
    [[nodiscard]] const std::type_info& getType() const { return *m_type; }

private:
    String m_text;
    const std::type_info* m_type;
};

} // namespace Corvane
