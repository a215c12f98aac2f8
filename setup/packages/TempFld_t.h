// TempFld_t: a working folder of its own under the run's temporary folder, shared by all copies of one
// object (a ring) and removed with everything in it by the last copy. Also writes the programs the
// running module carries as "INSTALLTOOLS" resources into the folder.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/SharedResource.h"
#include "framework/core/String.h"
#include "framework/platform/SystemRandom.h"

namespace TrmSetup
{

// Gives the first field of a folder name: a random number that no other account can foresee.
using FolderNameRandom = std::uint32_t (*)();

// Creates a new folder "~<random>.<process id>.trmpkg" (eight upper-case hex digits each) under the run's
// temporary folder (Corvane::runTemporaryFolder: the system's for an elevated run) and returns its full path.
// A name already taken (another account may make entries there) is retried with fresh random values a few
// times. Only SYSTEM, the Administrators and the owner may change it. An elevated run checks the folder made
// and every parent: where another account may change them, the folder goes again and ErrorMessageException
// names the first such folder.
Corvane::String getTempPath(FolderNameRandom random = Corvane::systemRandom32);

// Removes the folders that runs ended without removing (killed runs): folders under the run's temporary
// folder named exactly as above whose process id belongs to no running process and whose owner is the current
// account. No link is followed at any depth. Each removal is logged; a folder that cannot be removed stays
// for the next run. Links named so are left alone.
void removeFoldersOfEndedRuns();

// True when the system folder holds a file of that name (the system's own program).
bool systemFolderHas(Corvane::ConstStringT<wchar_t> fileName);

class TempFld_t : public Corvane::SharedResource
{
public:
    // Tells whether the system folder holds a program of the file name.
    using SystemCheck = bool (*)(Corvane::ConstStringT<wchar_t> fileName);

    TempFld_t();
    // The copy joins the ring and shares the folder.
    TempFld_t(const TempFld_t& other);
    TempFld_t& operator=(const TempFld_t&) = delete;
    // The last copy removes the folder, retrying once after 1000 ms; a second failure leaves the
    // destructor unless an exception is already propagating.
    ~TempFld_t() noexcept(false);

    [[nodiscard]] const Corvane::String& getPath() const { return path; }
    // path + "\" + name.
    [[nodiscard]] Corvane::String makePath(Corvane::ConstStringT<wchar_t> name) const;

    // Writes every "INSTALLTOOLS" resource of the module as a file of the resource's name. The carried
    // registry tool is written only where systemHas finds no reg.exe in the system folder: the tools folder
    // comes first on the scripts' PATH, and its copy would shadow the system's own.
    void loadFromRes(void* module, SystemCheck systemHas = systemFolderHas);
    // Writes one resource; a file of that name must not exist yet.
    void loadFromRes(void* module, Corvane::ConstStringT<wchar_t> name);

    // Removes the folder and everything below it.
    void removeFolder();
    // This copy lets the folder go without removing it: its destructor leaves it in place (for the
    // clean-up of ended runs, which knows it by its name).
    void leave() { path = Corvane::String(); }

private:
    Corvane::String path;
    int uncaughtAtCreation;
};

} // namespace TrmSetup
