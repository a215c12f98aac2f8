// Marker bases of the framework errors. Each holds the Exception part virtually, so a class combining
// two of them still has one location, one reason chain and one cache.
#pragma once

#include "framework/core/Exception.h"

namespace Corvane
{

// Errors reported by the operating system or the memory system.
class SystemException : public virtual Exception
{
protected:
    // Puts the location into the Exception part unless that part has one already.
    explicit SystemException(const CodeLocation& location)
    {
        if (!hasLocation())
            setLocation(location);
    }
    SystemException(const SystemException&) = default;
};

class IRangeException : public virtual Exception
{
protected:
    IRangeException() = default;
    IRangeException(const IRangeException&) = default;
};

class IteratorException : public virtual Exception
{
protected:
    IteratorException() = default;
    IteratorException(const IteratorException&) = default;
};

class PointerException : public virtual Exception
{
protected:
    PointerException() = default;
    PointerException(const PointerException&) = default;
};

} // namespace Corvane
