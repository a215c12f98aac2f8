// The file service: opens files, standard streams, pipes and temporary files, and creates, removes,
// copies, moves, links and inspects files and folders. Results are reference-counted and owned by the caller.
// Names are the user's (made full as the system does it) unless given in the "\\?\" form, which is taken
// as it is: names found by listing a folder are passed on that way (WindowsPath.h). Removals clear the
// read-only attribute of what they cannot delete for it.
#pragma once

#include <cstddef>

#include "framework/core/ConstStringT.h"
#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

namespace Corvane
{

class TemporaryFile;
class IMappedFile;
class IDirectoryIterator;

class IFileIOServices
{
public:
    // Open modes; with fileExists and fileExecutable also the access kinds of canOpenFile.
    static constexpr unsigned int fileExists = 0;
    static constexpr unsigned int fileOpenRead = 1;
    static constexpr unsigned int fileOpenWrite = 2;
    static constexpr unsigned int fileOpenReadWrite = 3;
    static constexpr unsigned int fileExecutable = 4;

    // Open flags. A file opened for reading only always lets others read it and replace or delete it (what
    // it read stays readable); the share flags add to that.
    static constexpr unsigned int shareRead = 0x20;
    static constexpr unsigned int shareWrite = 0x40;
    static constexpr unsigned int shareDelete = 0x80;
    static constexpr unsigned int openAppend = 0x100;
    static constexpr unsigned int openCreate = 0x200;
    static constexpr unsigned int openTruncate = 0x400;
    static constexpr unsigned int createNew = 0x800;
    static constexpr unsigned int createPath = 0x1000;
    static constexpr unsigned int commitOnClose = 0x2000;

    // Wraps an open system handle (handle points at the value, size is its byte count); the stream owns it.
    virtual RefCntPtr<ISeqFileHandle> openSeqFile(const void* handle, std::size_t size,
                                                  unsigned int mode) = 0;
    virtual RefCntPtr<ISeqFileHandle> openSeqFile(ConstStringT<wchar_t> name, unsigned int mode,
                                                  unsigned int flags) = 0;
    // 0 standard input, 1 standard output, 2 standard error.
    virtual RefCntPtr<ISeqFileHandle> openStdFile(unsigned int stream) = 0;
    virtual void createPipe(RefCntPtr<ISeqFileHandle>& readEnd, RefCntPtr<ISeqFileHandle>& writeEnd) = 0;
    virtual RefCntPtr<TemporaryFile> createTempFile(ConstStringT<wchar_t> name, bool unique) = 0;
    virtual RefCntPtr<IRndFileHandle> openRndFile(const void* handle, std::size_t size,
                                                  unsigned int mode) = 0;
    virtual RefCntPtr<IRndFileHandle> openRndFile(ConstStringT<wchar_t> name, unsigned int mode,
                                                  unsigned int flags) = 0;
    virtual ~IFileIOServices() noexcept(false) {}
    virtual bool canOpenFile(ConstStringT<wchar_t> name, unsigned int access) = 0;
    virtual RefCntPtr<IDirectoryIterator> openDirectory(ConstStringT<wchar_t> folder) = 0;
    // Positioned on the first match of the name (which may hold wildcards).
    virtual RefCntPtr<IDirectoryIterator> getFileInfo(ConstStringT<wchar_t> name) = 0;
    virtual void createFolder(ConstStringT<wchar_t> name, bool recursive) = 0;
    virtual void removeFolder(ConstStringT<wchar_t> name, bool recursive) = 0;
    virtual void copy(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite) = 0;
    virtual void move(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite) = 0;
    // A hard link under newName to the existing file; the existing file stays.
    virtual void link(ConstStringT<wchar_t> newName, ConstStringT<wchar_t> existing, bool overwrite) = 0;
    virtual void remove(ConstStringT<wchar_t> name) = 0;
    // Type 1 read-only, 2 and 3 read-write.
    virtual RefCntPtr<IMappedFile> mapFile(ConstStringT<wchar_t> name, unsigned int type) = 0;
    virtual String formatPath(ConstStringT<wchar_t> name, unsigned int a, unsigned int b, unsigned int c) = 0;
    virtual String nativePath(ConstStringT<wchar_t> name) = 0;

    // A text name never goes to the by-handle forms.
    RefCntPtr<ISeqFileHandle> openSeqFile(const wchar_t* name, unsigned int mode, unsigned int flags)
    {
        return openSeqFile(ConstStringT<wchar_t>(name), mode, flags);
    }
    RefCntPtr<ISeqFileHandle> openSeqFile(const String& name, unsigned int mode, unsigned int flags)
    {
        return openSeqFile(name.getConstStr(), mode, flags);
    }
    RefCntPtr<IRndFileHandle> openRndFile(const wchar_t* name, unsigned int mode, unsigned int flags)
    {
        return openRndFile(ConstStringT<wchar_t>(name), mode, flags);
    }
    RefCntPtr<IRndFileHandle> openRndFile(const String& name, unsigned int mode, unsigned int flags)
    {
        return openRndFile(name.getConstStr(), mode, flags);
    }
};

} // namespace Corvane
