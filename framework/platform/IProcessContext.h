// What a Process keeps of its child beyond its own settings: the command line and environment being
// built, the stream slots and the child's handle. Reference counted (interlocked).
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/Map.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/String.h"
#include "framework/platform/EnvNameOrder.h"

namespace Corvane
{

class IProcessContext : public RefCntObj
{
public:
    using Environment = Map<String, String, EnvNameOrder>;

    // Appends one argument, quoted so that the child reads it back as exactly one argument; restart
    // empties the command line and the creation flags first.
    virtual void appendArg(ConstStringT<wchar_t> text, bool restart) = 0;
    // Builds the environment block: "name=value" and U+0000 per entry in name order, one more U+0000.
    virtual void setEnv(const Environment& env) = 0;
    virtual ~IProcessContext() noexcept(false) {}
};

} // namespace Corvane
