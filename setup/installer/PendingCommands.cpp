// Commands whose implementation has not landed yet: each raises an error naming the command, so a run
// never reports success for work it did not do. An implementation replaces its body here by its own file.
#include "framework/core/ErrorMessageException.h"
#include "framework/platform/LogObject.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/TrmSetup_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

[[noreturn]] void notAvailable(const char* function, const wchar_t* command)
{
    throw ErrorMessageException(CodeLocation{function, __LINE__, function},
                                String(L"Command ") + ConstStringT<wchar_t>(command) +
                                    ConstStringT<wchar_t>(L" is not available in this build"));
}

} // namespace

std::int32_t TrmSetup_t::runViaLocalServer(CmdLineItems)
{
    notAvailable("TrmSetup::TrmSetup_t::runViaLocalServer", L"-A (local-server relay)");
}

} // namespace TrmSetup
