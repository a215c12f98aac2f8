// Entry of trmsetup (and trmsetup-slim): the application object. The framework's wmain starts it.
#include "setup/installer/TrmSetup_t.h"

namespace
{

TrmSetup::TrmSetup_t theApp;

} // namespace
