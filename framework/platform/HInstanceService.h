// The program's module handle offered through an application's registry while startApp runs it.
// Registers itself at construction and removes the newest registration of its type when it goes.
#pragma once

#include "framework/core/IInterface.h"

namespace Corvane
{

class IServices;

class HInstanceService : public IInterface
{
public:
    HInstanceService(void* moduleHandle, IServices& owner);
    HInstanceService(const HInstanceService&) = delete;
    HInstanceService& operator=(const HInstanceService&) = delete;
    ~HInstanceService() noexcept(false) override;

    [[nodiscard]] void* getHandle() const { return moduleHandle; }

private:
    void* moduleHandle;
    IServices& owner;
};

} // namespace Corvane
