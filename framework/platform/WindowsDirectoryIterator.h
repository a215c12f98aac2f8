// Folder listing through the system's find calls; owns its find handle. In single-name mode it lists the
// matches of one name or pattern.
#pragma once

#include "framework/platform/IDirectoryIterator.h"

namespace Corvane
{

class IFileIOServices;

class WindowsDirectoryIterator : public IDirectoryIterator
{
public:
    class FileInfo : public IFileInformation
    {
    };

    WindowsDirectoryIterator(IFileIOServices& service, bool singleName, ConstStringT<wchar_t> name);
    ~WindowsDirectoryIterator() noexcept(false) override;

    bool getNext() override;
    void close() override;
    std::uint64_t size() override;
    const IFileInformation& info() override { return m_info; }
    Time time() override;
    unsigned int access() override;
    RefCntPtr<IDirectoryIterator> openFolder() override;
    String fullPath() override;

private:
    void fillInfo();

    FileInfo m_info;
    struct FindData;
    FindData* m_data;
    void* m_find = nullptr;
    String m_folder;
    bool m_ended = false;
    bool m_singleName;
    IFileIOServices& m_service;
};

} // namespace Corvane
