// The installer's own error types: a message text with numbered placeholders and one argument each.
// Every one is caught as Corvane::Exception; the argument Strings are shared, not copied. Also the error
// of an install that found no plan, with the reason when packages need each other.
#pragma once

#include <cstdint>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/String.h"
#include "framework/core/UserException.h"
#include "setup/packages/Solver_t.h"

namespace TrmSetup
{

extern const char* const packageCannotBeInstalledText;
extern const char* const packageCannotBeUninstalledText;
extern const char* const scriptErrorCodeText;
extern const char* const failedToInstallPackageText;
extern const char* const adminTasksErrorText;
extern const char* const downloadSizeMismatchText;
extern const char* const downloadIntegrityMismatchText;
extern const char* const packagesNotOfferedText;
extern const char* const folderTooLongForScriptsText;
extern const char* const folderNameExpandedText;
extern const char* const interruptedByText;
extern const char* const reinstallNotFinishedText;

// %1 the package name or reference as the request gave it.
using packageCannotBeInstalledException =
    Corvane::UserException<packageCannotBeInstalledText, Corvane::String>;
using packageCannotBeUninstalledException =
    Corvane::UserException<packageCannotBeUninstalledText, Corvane::String>;
// VarArg(package id text, script name, exit code): the exit code is %1, the script %2, the package %3.
using exceptionScriptErrorCode =
    Corvane::UserException<scriptErrorCodeText,
                           Corvane::VarArg<Corvane::String, Corvane::String, std::int32_t>>;
// %1 the package id text; the caught error goes in as the reason.
using failedToInstallPackageException = Corvane::UserException<failedToInstallPackageText, Corvane::String>;
// %1 the elevation launcher's exit code.
using errorWhileRunningAdminTasks = Corvane::UserException<adminTasksErrorText, std::uint32_t>;
// %1 the URL that was downloaded.
using errorPackageDownloadSizeMismatch = Corvane::UserException<downloadSizeMismatchText, Corvane::String>;
using errorPackageDownloadIntegrityMismatch =
    Corvane::UserException<downloadIntegrityMismatchText, Corvane::String>;
// %1 the package id texts of a plan's install steps that no source offers, each quoted.
using packagesNotOfferedException = Corvane::UserException<packagesNotOfferedText, Corvane::String>;
// %1 the installation folder: package scripts could not run in it (no form of it fits a working folder).
using folderTooLongForScriptsException = Corvane::UserException<folderTooLongForScriptsText, Corvane::String>;
// %1 the installation folder: its name holds a percent sign, which batch scripts cannot be given safely.
using folderNameExpandedException = Corvane::UserException<folderNameExpandedText, Corvane::String>;
// %1 what stopped the run ("Ctrl+C", "closing the console", ...); the error that ended the command goes in
// as the reason.
using interruptedByException = Corvane::UserException<interruptedByText, Corvane::String>;
// %1 the names, each quoted, whose packages a failed reinstall had taken away and not brought back; a
// context of the error that ended it.
using reinstallNotFinishedException = Corvane::UserException<reinstallNotFinishedText, Corvane::String>;

// The marked packages that are not installed (pending: a plan took them away and none brought them back),
// and how to bring them back or drop their marks: a context of the error that ended a reinstall or an update,
// and the warning of an update that ended with such marks. names is not empty.
Corvane::String marksNotInstalledText(const NameSet_t& names);
Corvane::ErrorMessageException marksNotInstalled(const Corvane::CodeLocation& site, const NameSet_t& names);

// packageCannotBeInstalledException for the request's text after the solver found no plan for target
// from state; when packages the target needs can never come because they need each other, the reason
// names them ("'a 1.0' and 'b 1.0' need each other").
packageCannotBeInstalledException cannotInstall(const Corvane::CodeLocation& site,
                                                const Corvane::String& text, Solver_t& solver,
                                                ISolverSource_t& source, const PackageReference_t& target,
                                                const PackageIDRefSet_t& state);

} // namespace TrmSetup
