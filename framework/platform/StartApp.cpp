/*
 * Prepares the run in a fixed order and leaves the teardown to local objects, whose reverse
 * destruction withdraws the path view before the string behind it is freed. Exceptions are caught
 * on two levels: runApp turns those of the run into an exit code, and startApp shows those that
 * escape from the preparation, the hooks around the run or the exception handler itself.
 */
#include "framework/platform/StartApp.h"

#include <windows.h>

#include <cwchar>
#include <exception>
#include <memory>
#include <shellapi.h>

#include "framework/core/ErrNoException.h"
#include "framework/core/String.h"
#include "framework/platform/AppBase.h"
#include "framework/platform/ExceptionWindow.h"
#include "framework/platform/HInstanceService.h"

namespace Corvane
{

namespace
{

struct LocalBlock
{
    HLOCAL block;
    ~LocalBlock()
    {
        if (block != nullptr)
            LocalFree(block);
    }
};

// The program path view of the application is valid only while the run lasts.
struct PathScope
{
    AppBase& app;
    ~PathScope() { app.setProgramPath(ConstStringT<wchar_t>()); }
};

} // namespace

std::int32_t runApp(IApp& app, CmdLineItems items)
{
    try
    {
        return app.start(items);
    }
    catch (...)
    {
        // Called inside the catch block, while the exception is still current. If the handler
        // raises in turn, that exception leaves runApp.
        AppBase::handleException(app);
    }
    // A raising exit code query is handled like a failed run and then repeated, so the loop ends
    // with the first query that returns.
    for (;;)
    {
        try
        {
            return app.getExitCodeOnException();
        }
        catch (...)
        {
            AppBase::handleException(app);
        }
    }
}

std::int32_t startApp(void* moduleHandle)
{
    try
    {
        AppBase& app = AppBase::current();
        HInstanceService service(moduleHandle, app);
        app.addService(typeid(HInstanceService), &service);

        int count = 0;
        LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
        if (split == nullptr)
            throw ErrNoWithDescException(CORVANE_LOC("Corvane::startApp"), GetLastError(),
                                         String(L"Failed to read command line"));
        // The argument views made below point into this block, so it must stay allocated until the
        // run is over.
        LocalBlock splitBlock{split};

        std::unique_ptr<wchar_t[]> buffer(new wchar_t[32768]);
        // The buffer leaves room for paths far beyond MAX_PATH. The call returns the length
        // without the terminator, or 0 on failure, which gives an empty path.
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(moduleHandle), buffer.get(), 32768);
        const String programPath(buffer.get(), length);
        buffer.reset();

        const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (DWORD which : standard)
        {
            HANDLE handle = GetStdHandle(which);
            // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE
            // on failure; both are skipped.
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
                SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
        }

        // Holds at least one element even when the count is 0; the run still receives the true
        // count.
        std::unique_ptr<ConstStringT<wchar_t>[]> items(new ConstStringT<wchar_t>[count > 0 ? count : 1]);
        for (int i = 0; i < count; ++i)
            items[i] = split[i] != nullptr ? ConstStringT<wchar_t>(split[i], std::wcslen(split[i]))
                                           : ConstStringT<wchar_t>(nullptr, 0);

        // Declared after programPath and thus destroyed before it, so the application never keeps
        // a view of freed text, even when the run raises.
        PathScope pathScope{app};
        app.setProgramPath(ConstStringT<wchar_t>(programPath.getData(), programPath.getLength()));
        app.beforeStart();
        const std::int32_t exitCode =
            runApp(app, CmdLineItems(items.get(), static_cast<std::size_t>(count > 0 ? count : 0)));
        // Also reached after a run whose exception runApp handled, but not when an exception
        // leaves runApp.
        app.afterStart();
        return exitCode;
    }
    catch (const std::exception& exception)
    {
        // A failure to show the window is swallowed so that the caller still gets -1.
        try
        {
            showExceptionWindow(moduleHandle, String(exception.what()));
        }
        catch (...)
        {
        }
        return -1;
    }
}

} // namespace Corvane
