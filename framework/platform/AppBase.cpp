/*
 * Keeps applications in a linked list threaded through their own next fields and routes exceptions
 * to them. registerApp links an object by priority, the destructor takes it out again, and
 * beforeStart and afterStart travel down the chain from the object they are called on.
 * handleException sorts the exception in flight, wraps foreign ones and hands the result to
 * deliver, which falls back to the exception window if onException itself throws.
 */
#include "framework/platform/AppBase.h"

#include <exception>

#include "framework/core/LazyInit.h"
#include "framework/core/StdException.h"
#include "framework/core/UnknownException.h"
#include "framework/platform/ExceptionWindow.h"
#include "framework/platform/NoCurrentApplicationException.h"

namespace Corvane
{

namespace
{

// The process-wide list of applications (its head), made on first use and reset at exit.
struct AppList
{
    AppBase* head = nullptr;
};

AppList& appList()
{
    // constinit rules out dynamic initialisation, so static application objects can register from
    // their constructors whatever the order of initialisation.
    static constinit LazySingleton<AppList> list;
    return list.get();
}

// Passes an exception to the application; what onException raises goes to the exception window.
void deliver(IApp& app, const Exception& exception) noexcept
{
    try
    {
        app.onException(exception);
        return;
    }
    catch (const Exception& raised)
    {
        try
        {
            showExceptionWindow(&app, raised);
        }
        catch (...)
        {
        }
    }
    catch (const std::exception& raised)
    {
        try
        {
            showExceptionWindow(&app, StdException(CORVANE_LOC("Corvane::AppBase::handleException"), raised));
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            showExceptionWindow(&app, UnknownException(CORVANE_LOC("Corvane::AppBase::handleException")));
        }
        catch (...)
        {
        }
    }
}

} // namespace

AppBase::AppBase(std::int32_t appPriority) : priority(appPriority) {}

AppBase::~AppBase() noexcept(false)
{
    unregisterApp(*this);
}

// The application must not be listed yet, because its next link is overwritten first.
void AppBase::registerApp(AppBase& app)
{
    app.next = nullptr;
    if (app.priority == notRegistered)
        return;
    AppBase** link = &appList().head;
    // The strict comparison puts a newcomer before its equals: with 5 and 0 listed, a new 0 passes
    // the 5, stops at the old 0 and lands between them.
    while (*link != nullptr && (*link)->priority > app.priority)
        link = &(*link)->next;
    app.next = *link;
    *link = &app;
}

// An application that is not in the list is simply not found, so the destructor can call this
// after an earlier removal.
void AppBase::unregisterApp(AppBase& app)
{
    if (app.priority == notRegistered)
        return;
    for (AppBase** link = &appList().head; *link != nullptr; link = &(*link)->next)
        if (*link == &app)
        {
            *link = app.next;
            break;
        }
    app.next = nullptr;
}

AppBase& AppBase::getCurrentApp()
{
    AppBase* head = appList().head;
    // The order is descending, so a negative head means that no listed application has priority 0
    // or more.
    if (head == nullptr || head->priority < 0)
        throw NoCurrentApplicationException(CORVANE_LOC("Corvane::AppBase::getCurrentApp"));
    return *head;
}

void AppBase::handleException(IApp& app) noexcept
{
    try
    {
        // Rethrows the exception being handled to find its type; called with none in flight, this
        // ends the process.
        throw;
    }
    catch (const Exception& exception)
    {
        deliver(app, exception);
    }
    catch (const std::exception& exception)
    {
        // Building the wrapper may throw as well, and an exception leaving this noexcept function
        // would end the process.
        try
        {
            const StdException wrapped(CORVANE_LOC("Corvane::AppBase::handleException"), exception);
            deliver(app, wrapped);
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            const UnknownException unknown(CORVANE_LOC("Corvane::AppBase::handleException"));
            deliver(app, unknown);
        }
        catch (...)
        {
        }
    }
}

void AppBase::onException(const Exception& exception)
{
    showExceptionWindow(this, exception);
}

std::int32_t AppBase::getExitCodeOnException()
{
    return -1;
}

void AppBase::beforeStart()
{
    if (next != nullptr)
        next->beforeStart();
}

void AppBase::afterStart()
{
    if (next != nullptr)
        next->afterStart();
}

// Keeps only the pointer and length, so the caller's text must outlive its use through
// getProgramPath.
void AppBase::setProgramPath(ConstStringT<wchar_t> path)
{
    pathText = path.getData();
    pathLength = path.getLength();
}

} // namespace Corvane
