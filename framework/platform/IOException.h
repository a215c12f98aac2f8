// Base of every input/output error of the platform layer (files, folders, pipes, consoles).
#pragma once

#include "framework/core/Exception.h"

namespace Corvane
{

class IOException : public virtual Exception
{
public:
    const char* getStaticDesc() const override;

protected:
    explicit IOException(const CodeLocation& location)
    {
        if (!hasLocation())
            setLocation(location);
    }
    IOException(const IOException&) = default;
};

} // namespace Corvane
