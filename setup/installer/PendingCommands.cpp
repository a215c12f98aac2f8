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

void Installer_t::listPackages()
{
    notAvailable("TrmSetup::Installer_t::listPackages", L"-s (package list)");
}

void Installer_t::setManual(Names)
{
    notAvailable("TrmSetup::Installer_t::setManual", L"--set-manual");
}

void Installer_t::unsetManual(Names)
{
    notAvailable("TrmSetup::Installer_t::unsetManual", L"--unset-manual");
}

void Installer_t::schedule(Names)
{
    notAvailable("TrmSetup::Installer_t::schedule", L"--schedule");
}

void Installer_t::unschedule(Names)
{
    notAvailable("TrmSetup::Installer_t::unschedule", L"--unschedule");
}

void TrmSetup_t::mergeSourceList(ConstStringT<wchar_t>, ConstStringT<wchar_t>)
{
    notAvailable("TrmSetup::TrmSetup_t::mergeSourceList", L"-S (merge source list)");
}

void TrmSetup_t::addPathToSourceList(const String&, CmdLineItems)
{
    notAvailable("TrmSetup::TrmSetup_t::addPathToSourceList", L"-R (add to source list)");
}

std::int32_t TrmSetup_t::moveRepository(ConstStringT<wchar_t>, ConstStringT<wchar_t>)
{
    notAvailable("TrmSetup::TrmSetup_t::moveRepository", L"-M (move repository)");
}

} // namespace TrmSetup
