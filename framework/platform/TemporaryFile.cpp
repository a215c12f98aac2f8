#include "framework/platform/TemporaryFile.h"

#include "framework/core/Exception.h"
#include "framework/platform/IFileIOServices.h"

namespace Corvane {

TemporaryFile::~TemporaryFile() noexcept(false)
{
    m_stream.release();
    if (m_name.isEmpty())
        return;
    try {
        m_service.remove(m_name);
    } catch (...) {
        rethrowUnlessUnwinding(m_uncaughtAtCreation);
    }
}

} // namespace Corvane
