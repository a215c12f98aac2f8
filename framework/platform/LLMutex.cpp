/*
 * Runs a Windows critical section inside the object's raw byte array, which keeps windows.h out of
 * the header; the size check stops the system type from overrunning that array.
 */
#include "framework/platform/LLMutex.h"

#include <windows.h>

namespace Corvane
{

static_assert(sizeof(CRITICAL_SECTION) <= 64, "critical section storage");

LLMutex::LLMutex()
{
    InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

LLMutex::~LLMutex()
{
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

void LLMutex::lock()
{
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

void LLMutex::unlock()
{
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

} // namespace Corvane
