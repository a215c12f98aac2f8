#include "framework/platform/TemporaryFile.h"

#include <exception>

#include "framework/platform/IFileIOServices.h"

namespace Corvane
{

TemporaryFile::~TemporaryFile() noexcept(false)
{
    m_stream.release();
    if (m_name.isEmpty())
        return;
    try
    {
        m_service.remove(m_name);
    }
    catch (...)
    {
        // Raising while any exception unwinds would end the program.
        if (std::uncaught_exceptions() == 0)
            throw;
    }
}

} // namespace Corvane
