// Test build of trmsetup: the same application with a 3-second HTTP time-out, a rate floor of 1 KiB a
// second over 3 s of waiting and a 1 MiB limit of an index, so that tests of servers that stop sending,
// trickle or never end need not wait the installer's minutes. It carries UNZIP.EXE and REG.EXE.
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/TrmSetup_t.h"

namespace
{

class ShortWaitApp : public TrmSetup::TrmSetup_t
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        for (const bool secure : {false, true})
            Corvane::getFileService().getHttpDefaults(secure).timeout = 3000;
        TrmSetup::Installer_t::indexLimits = {std::uint64_t{1} << 20, 1024, 3000};
        TrmSetup::Installer_t::downloadLimits = {UINT64_MAX, 1024, 3000};
        return TrmSetup_t::start(items);
    }
};

ShortWaitApp theApp;

} // namespace
