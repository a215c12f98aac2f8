// Test build of trmsetup: the same application with a 3-second HTTP time-out, so that tests of servers
// that stop sending need not wait the installer's 60 s. It carries UNZIP.EXE and REG.EXE.
#include "framework/platform/WindowsFileService.h"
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
        return TrmSetup_t::start(items);
    }
};

ShortWaitApp theApp;

} // namespace
