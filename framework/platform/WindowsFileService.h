// The process's one file service over the Windows kernel file calls. A static object (no construction at
// run time), reached through getFileService(); it holds no lock and no state of its own besides the pipe
// counter and the two HTTP default records, so any thread may use it.
#pragma once

#include "framework/platform/IFileIOServices.h"
#include "framework/platform/WinHttpDefaults.h"

namespace Corvane
{

class WindowsFileService : public IFileIOServices
{
public:
    constexpr WindowsFileService() noexcept = default;
    WindowsFileService(const WindowsFileService&) = delete;
    WindowsFileService& operator=(const WindowsFileService&) = delete;

    using IFileIOServices::openRndFile;
    using IFileIOServices::openSeqFile;

    RefCntPtr<ISeqFileHandle> openSeqFile(const void* handle, std::size_t size, unsigned int mode) override;
    RefCntPtr<ISeqFileHandle> openSeqFile(ConstStringT<wchar_t> name, unsigned int mode,
                                          unsigned int flags) override;
    RefCntPtr<ISeqFileHandle> openStdFile(unsigned int stream) override;
    void createPipe(RefCntPtr<ISeqFileHandle>& readEnd, RefCntPtr<ISeqFileHandle>& writeEnd) override;
    RefCntPtr<TemporaryFile> createTempFile(ConstStringT<wchar_t> name, bool unique) override;
    RefCntPtr<IRndFileHandle> openRndFile(const void* handle, std::size_t size, unsigned int mode) override;
    RefCntPtr<IRndFileHandle> openRndFile(ConstStringT<wchar_t> name, unsigned int mode,
                                          unsigned int flags) override;
    ~WindowsFileService() noexcept(false) override {}
    bool canOpenFile(ConstStringT<wchar_t> name, unsigned int access) override;
    RefCntPtr<IDirectoryIterator> openDirectory(ConstStringT<wchar_t> folder) override;
    RefCntPtr<IDirectoryIterator> getFileInfo(ConstStringT<wchar_t> name) override;
    void createFolder(ConstStringT<wchar_t> name, bool recursive) override;
    void removeFolder(ConstStringT<wchar_t> name, bool recursive) override;
    void copy(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite) override;
    void move(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite) override;
    void link(ConstStringT<wchar_t> newName, ConstStringT<wchar_t> existing, bool overwrite) override;
    void remove(ConstStringT<wchar_t> name) override;
    RefCntPtr<IMappedFile> mapFile(ConstStringT<wchar_t> name, unsigned int type) override;
    String formatPath(ConstStringT<wchar_t> name, unsigned int a, unsigned int b, unsigned int c) override;
    String nativePath(ConstStringT<wchar_t> name) override;

    // Wraps an open system handle in the stream class its file type calls for; the stream owns it. When this
    // raises, the handle stays with the caller.
    RefCntPtr<ISeqFileHandle> openSeqFileByHandle(void* handle, unsigned int mode, const String& name);
    void copyDirectories(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target);

    // The settings new "http://" and "https://" streams start from (changed through "http:" and "https:").
    [[nodiscard]] WinHttpDefaults& getHttpDefaults(bool secure)
    {
        return secure ? httpsDefaults : httpDefaults;
    }

private:
    // The operations on a name and its system form: the names found below a folder are joined to the
    // folder's system form, so that the system takes them as found.
    void removeFolderAt(const String& folder, const String& systemName, bool recursive);
    void copyAt(const String& source, const String& from, const String& target, const String& to,
                bool overwrite);
    void copyDirectoriesAt(const String& source, const String& from, const String& target, const String& to);

    WinHttpDefaults httpDefaults;
    WinHttpDefaults httpsDefaults;
};

// The process's file service.
WindowsFileService& getFileService() noexcept;

} // namespace Corvane
