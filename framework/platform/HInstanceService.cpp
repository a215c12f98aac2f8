/*
 * Keeps the registry by reference and calls it again on destruction, so the registry must outlive
 * this object.
 */
#include "framework/platform/HInstanceService.h"

#include "framework/platform/IServices.h"

namespace Corvane
{

HInstanceService::HInstanceService(void* module, IServices& registry) : moduleHandle(module), owner(registry)
{
}

HInstanceService::~HInstanceService() noexcept(false)
{
    owner.removeService(typeid(HInstanceService));
}

} // namespace Corvane
