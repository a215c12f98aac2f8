// Base class of a program's application object, with an interface registry (Services) and a stop flag.
//
// A program registers its application by defining ONE static object of its App-derived class in a source
// file of the executable itself (the file with the program's entry code), not in a library:
//
//     class ToolApp : public Corvane::App {
//         std::int32_t start(Corvane::CmdLineItems items) override;
//     };
//     static ToolApp theApp;      // registered by static initialisation
//
// The entry wmain comes from corvane_platform (it calls startApp). An object file of a static library that
// nothing references is dropped by the linker together with its static objects, so an application object
// kept in a library would never register. Where the class must live in a library, keep the object itself
// in the executable's source file as above. Library code that needs registration at start-up (thread-local
// slots, see TLSHooks.h) keeps the static initialiser in the same source file as the functions that use it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/AppBase.h"
#include "framework/platform/Services.h"

namespace Corvane
{

class App : public AppBase, public Services
{
public:
    explicit App(std::int32_t priority = 0);
    ~App() noexcept(false) override;

    // The registry answers; no registration of the type gives null.
    void* handleIfcRequest(const IInterfaceRequest& request) override
    {
        return Services::handleIfcRequest(request);
    }
    const void* handleIfcRequest(const IInterfaceRequest& request) const override
    {
        return Services::handleIfcRequest(request);
    }
    void addService(const std::type_info& type, IInterface* implementation) override
    {
        Services::addService(type, implementation);
    }
    void removeService(const std::type_info& type, IInterface* implementation) override
    {
        Services::removeService(type, implementation);
    }
    void removeService(const std::type_info& type) override { Services::removeService(type); }

    // Sets the stop flag.
    bool stop() override;
    [[nodiscard]] bool isStopping() const { return stopFlag.load(); }

private:
    std::atomic<bool> stopFlag{false};
};

} // namespace Corvane
