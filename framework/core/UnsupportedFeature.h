// A feature the object does not offer. UnsupportedFeatureOnClass<T> names the class in its own type.
#pragma once

#include "framework/core/ExceptionClone.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/String.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

// Lets a handler catch one type for every T and read both names through the virtual getters. It
// stays abstract, so only a derived class can be thrown.
class UnsupportedFeature : public Exception
{
public:
    virtual String getFeatureName() const = 0;
    virtual String getClassName() const = 0;

protected:
    using Exception::Exception;
    // Protected, so outside code cannot copy just this base part and lose the derived class.
    UnsupportedFeature(const UnsupportedFeature&) = default;
};

template <class T> class UnsupportedFeatureOnClass : public UnsupportedFeature
{
public:
    UnsupportedFeatureOnClass(const CodeLocation& location, const String& featureName)
        : UnsupportedFeature(location), m_featureName(featureName)
    {
    }
    UnsupportedFeatureOnClass(const UnsupportedFeatureOnClass& other) = default;
    CORVANE_EXCEPTION_COPIES(UnsupportedFeatureOnClass)

    String getFeatureName() const override { return m_featureName; }
    // The readable name of this exception's own class.
    String getClassName() const override { return String(_intr::readableTypeName(typeid(*this)).c_str()); }
    void message(ExceptionMsg& msg) const override
    {
        // The order of the two values matters: the first fed fills %1 (class), the second %2
        // (feature).
        msg.setPattern(msgUnsupportedFeatureOnClass) << getClassName() << getFeatureName();
    }

private:
    // An own String member, so getFeatureName and message do not refer back to the constructor's
    // argument.
    String m_featureName;
};

} // namespace Corvane
