// ScriptKind: the kinds of script a package brings, in the order its record keeps them (install to
// reconfigure), and none, for which the installer runs nothing.
#pragma once

#include <cstdint>

namespace TrmSetup
{

enum class ScriptKind : std::int32_t
{
    install = 0,
    uninstall = 1,
    postInstall = 2,
    preUninstall = 3,
    reconfigure = 4,
    none = 6,
};

} // namespace TrmSetup
