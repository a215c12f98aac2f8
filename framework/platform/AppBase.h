// Base of application objects and the process-wide list of them, ordered by descending priority (the newest
// of equal priority first); its head is the current application. The list does not own the applications.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/platform/IApp.h"

namespace Corvane
{

class AppBase : public IApp
{
public:
    // The priority of an application that is never listed.
    static constexpr std::int32_t notRegistered = INT32_MIN;

    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;
    // Unregisters the application.
    ~AppBase() noexcept(false) override;

    // Shows the exception window for this application.
    void onException(const Exception& exception) override;
    // -1.
    std::int32_t getExitCodeOnException() override;
    // Forward to the next application in the list, if any.
    void beforeStart() override;
    void afterStart() override;
    void onThreadException(const Exception& exception) override {}

    // The head of the list when its priority is 0 or more; NoCurrentApplicationException otherwise.
    static AppBase& getCurrentApp();
    static AppBase& current() { return getCurrentApp(); }
    // Inside a catch-all: sorts the exception being handled and passes it to the application's onException;
    // what onException raises goes to the exception window. Nothing leaves it.
    static void handleException(IApp& app) noexcept;

    static void registerApp(AppBase& app);
    static void unregisterApp(AppBase& app);

    // The running program's full file name; valid while startApp runs the application.
    [[nodiscard]] ConstStringT<wchar_t> getProgramPath() const
    {
        return ConstStringT<wchar_t>(pathText, pathLength);
    }
    void setProgramPath(ConstStringT<wchar_t> path);
    [[nodiscard]] std::int32_t getPriority() const { return priority; }
    [[nodiscard]] AppBase* getNextApp() const { return next; }

protected:
    explicit AppBase(std::int32_t priority);

private:
    AppBase* next = nullptr;
    const wchar_t* pathText = nullptr;
    std::size_t pathLength = 0;
    std::int32_t priority;
};

} // namespace Corvane
