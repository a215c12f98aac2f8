/*
 * Carries out the process's file operations on Windows: it opens files, HTTP names, standard
 * streams and pipes, and lists, creates, copies, moves, links and deletes entries. The kernel gets
 * a system path made from the caller's name, while error messages keep the name as given; tree
 * operations carry both forms down side by side. A file opened by name and a handle passed in go
 * through one routine, which picks the stream class from the handle's file type and takes
 * ownership only on success. A start-up object registers an opener, through which core code
 * reaches the single static service.
 */
#include "framework/platform/WindowsFileService.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <io.h>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/IStreamOpener.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/core/UnsupportedFeature.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/SecurityAttributes_t.h"
#include "framework/platform/SystemRandom.h"
#include "framework/platform/TemporaryFile.h"
#include "framework/platform/TreeRemoval.h"
#include "framework/platform/WinHttpSetDefaults.h"
#include "framework/platform/WinHttpStream.h"
#include "framework/platform/WindowsConsole.h"
#include "framework/platform/WindowsDirectoryIterator.h"
#include "framework/platform/WindowsFile.h"
#include "framework/platform/WindowsFileCommitOnClose.h"
#include "framework/platform/WindowsMappedFile.h"
#include "framework/platform/WindowsPath.h"
#include "framework/platform/WindowsPipe.h"
#include "framework/platform/WindowsStdConsole.h"

namespace Corvane
{

namespace
{

// Constant-initialized, so constructors of static objects in other source files can already use
// it, whatever order they run in.
constinit WindowsFileService theService;

// The core's composites (BufferedInput and TextConsole by name) open files through this.
class FileServiceOpener final : public IStreamOpener
{
public:
    RefCntPtr<ISeqFileHandle> openSeqFile(const String& name, unsigned int mode, unsigned int flags) override
    {
        return theService.openSeqFile(name.getConstStr(), mode, flags);
    }
    RefCntPtr<ISeqFileHandle> openStdFile(unsigned int stream) override
    {
        return theService.openStdFile(stream);
    }
};

// Also constant-initialized: the start-up object below hands out its address, and the first caller
// may come before main.
constinit FileServiceOpener theOpener;

// Runs when the program starts; statically linked programs keep this object file through the linker's
// --undefined=corvanePlatformStartup that the platform library asks for.
struct PlatformStartup
{
    PlatformStartup() noexcept { IStreamOpener::setDefault(&theOpener); }
} platformStartup;

// Counts the pipes of this process and goes into their names. It is atomic because several threads
// may create pipes at once.
constinit std::atomic<std::uint32_t> pipeCounter{0};

bool startsWith(ConstStringT<wchar_t> name, const wchar_t* prefix)
{
    const size_t n = static_cast<size_t>(lstrlenW(prefix));
    return name.getLength() >= n && std::memcmp(name.getData(), prefix, n * sizeof(wchar_t)) == 0;
}

// With the lengths equal, a matching prefix is the whole text: "http:" matches, "http:x" does not.
bool equals(ConstStringT<wchar_t> name, const wchar_t* text)
{
    return name.getLength() == static_cast<size_t>(lstrlenW(text)) && startsWith(name, text);
}

// The attributes SetFileAttributesW takes.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                     FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool deleteNow(const String& systemName, bool folder)
{
    return (folder ? RemoveDirectoryW(systemName.cStr()) : DeleteFileW(systemName.cStr())) != FALSE;
}

// Deletes a file or an empty folder; one the system refuses for its read-only attribute loses the attribute
// and is deleted again, and gets it back when that does not help either. 0 or the system error.
DWORD deleteEntry(const String& systemName, bool folder)
{
    if (deleteNow(systemName, folder))
        return 0;
    // Read before GetFileAttributesW, which can replace the thread's last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(systemName.cStr());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return error;
    // GetFileAttributesW also reports bits that SetFileAttributesW does not take, such as the
    // directory bit, so only the settable ones are kept for clearing and restoring.
    const DWORD kept = attributes & settableAttributes;
    // Attributes 0x21 (read-only and archive) become 0x20. With read-only alone nothing is left,
    // and FILE_ATTRIBUTE_NORMAL stands for "no attributes".
    const DWORD cleared = kept & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesW(systemName.cStr(), cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL))
        return error;
    if (deleteNow(systemName, folder))
        return 0;
    // Taken before the attributes are restored, since that call can change the last error. The
    // second error is the one returned because it tells what still stands in the way once the
    // attribute is gone: for a read-only folder with entries that is ERROR_DIR_NOT_EMPTY, which
    // removeFolderAt needs to see before it goes on to empty the folder.
    const DWORD again = GetLastError();
    SetFileAttributesW(systemName.cStr(), kept);
    return again;
}

// Closes a find handle however the listing ends.
struct FindHolder
{
    // Accepts INVALID_HANDLE_VALUE as well, so a failed FindFirstFileW can be stored directly and
    // tested afterwards. Copying is disabled because two holders would close the same handle
    // twice.
    explicit FindHolder(HANDLE find) : handle(find) {}
    FindHolder(const FindHolder&) = delete;
    FindHolder& operator=(const FindHolder&) = delete;
    ~FindHolder()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindClose(handle);
    }

    HANDLE handle;
};

// Puts a newly made stream of whichever class under the common counted pointer, so that it has an
// owner from the start.
RefCntPtr<ISeqFileHandle> seqHandle(ISeqFileHandle* stream)
{
    return RefCntPtr<ISeqFileHandle>(stream);
}

} // namespace

WindowsFileService& getFileService() noexcept
{
    return theService;
}

// The order of the tests matters: HTTP names leave first, then commitOnClose for writers, and only
// what remains is a plain kernel open. That open works out access, sharing and disposition from
// the mode and flags, creates the missing parent folders if asked, and passes the handle to
// openSeqFileByHandle.
RefCntPtr<ISeqFileHandle> WindowsFileService::openSeqFile(ConstStringT<wchar_t> name, unsigned int mode,
                                                          unsigned int flags)
{
    static const char* const site = "Corvane::WindowsFileService::openSeqFile";
    // HTTP and HTTPS names belong to the HTTP stream; the bare scheme names change its defaults.
    if (startsWith(name, L"http://"))
        return seqHandle(new WinHttpStream(String(name), httpDefaults));
    if (startsWith(name, L"https://"))
        return seqHandle(new WinHttpStream(String(name), httpsDefaults));
    if (equals(name, L"http:"))
        return seqHandle(new WinHttpSetDefaults(httpDefaults));
    if (equals(name, L"https:"))
        return seqHandle(new WinHttpSetDefaults(httpsDefaults));

    // The data goes to a working file beside the target: "C:\a\x.txt" is written as
    // "C:\a\x.txt.$$$". The inner call drops commitOnClose, or it would come back here without
    // end; the other flags still apply, so createPath prepares the same folder. The outer stream
    // gets the working stream and the final name.
    if ((flags & commitOnClose) != 0 && mode == fileOpenWrite)
    {
        const String temporary(name + L".$$$");
        RefCntPtr<ISeqFileHandle> working =
            openSeqFile(temporary.getConstStr(), fileOpenWrite, flags & ~commitOnClose);
        return seqHandle(new WindowsFileCommitOnClose(working, String(name)));
    }

    // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the current end
    // of the file, wherever the file pointer stands. GENERIC_WRITE would include FILE_WRITE_DATA
    // and lose that.
    DWORD access = 0;
    if ((flags & openAppend) != 0)
    {
        if (mode != fileOpenWrite)
            throw InvalidParamException(CORVANE_LOC(site), 2,
                                        String(L"Cannot use append with fileOpenRead or fileOpenReadWrite"));
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    }
    else if (mode == fileOpenRead)
    {
        access = GENERIC_READ;
    }
    else if (mode == fileOpenWrite)
    {
        access = GENERIC_WRITE;
    }
    else
    {
        throw InvalidParamException(CORVANE_LOC(site), 2, String(L"Invalid open mode"));
    }

    // A reader never keeps out other readers nor a replacement of the file: only writers are exclusive.
    DWORD share = mode == fileOpenRead && (flags & openAppend) == 0 ? FILE_SHARE_READ | FILE_SHARE_DELETE : 0;
    // The flags can only widen the sharing chosen above. A writer without them keeps 0, so another
    // open of the file fails until the writer's handle is closed.
    if ((flags & shareRead) != 0)
        share |= FILE_SHARE_READ;
    if ((flags & shareWrite) != 0)
        share |= FILE_SHARE_WRITE;
    if ((flags & shareDelete) != 0)
        share |= FILE_SHARE_DELETE;

    // This has to come before CreateFileW, which does not create folders. A name without a parent
    // part, or one directly below a root, has nothing to create, and an existing parent is left
    // alone because createFolder raises on a folder that is already there.
    if ((flags & createPath) != 0)
    {
        const ConstStringT<wchar_t> parent = parentPath(name);
        if (parent.getLength() != 0 && !isRootPath(parent) && !canOpenFile(parent, fileExists))
            createFolder(parent, true);
    }

    // Writers with this flag have left above and other modes have raised, so only a reader gets
    // here, and it has nothing to commit.
    if ((flags & commitOnClose) != 0)
        throw UnsupportedFeatureOnClass<WindowsFileService>(CORVANE_LOC(site), String(L"commitOnClose"));

    // With openCreate, createNew wins over openTruncate: it fails on an existing file, while the
    // other two empty it or open it as it is. Without openCreate the file must exist and createNew
    // is not looked at. TRUNCATE_EXISTING requires GENERIC_WRITE, so the system refuses it for
    // readers and for append access.
    DWORD disposition;
    if ((flags & openCreate) != 0)
        disposition = (flags & createNew) != 0      ? CREATE_NEW
                      : (flags & openTruncate) != 0 ? CREATE_ALWAYS
                                                    : OPEN_ALWAYS;
    else
        disposition = (flags & openTruncate) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;

    const String fileName(name);
    const String systemName = systemPath(name);
    // The local owner closes the handle if wrapping it raises. Without FILE_FLAG_BACKUP_SEMANTICS
    // the system refuses to open a folder here, and null security attributes keep child processes
    // from inheriting the handle.
    KernelHandle handle(CreateFileW(systemName.cStr(), access, share, nullptr, disposition, 0, nullptr));
    if (!handle.isValid())
        throw FileOpenError(CORVANE_LOC(site), GetLastError(), fileName);
    // The handle is released only after the stream exists. Releasing it earlier would leak it when
    // this call raises, and not releasing it at all would close it under the stream.
    RefCntPtr<ISeqFileHandle> stream = openSeqFileByHandle(handle.get(), mode, fileName);
    static_cast<void>(handle.release()); // the stream's now
    return stream;
}

// The kind of object behind the handle, not its name, decides the stream class, so a device name
// opened by openSeqFile gets the console stream. Raising before a stream is built leaves the
// handle untouched, and callers rely on that.
RefCntPtr<ISeqFileHandle> WindowsFileService::openSeqFileByHandle(void* handle, unsigned int mode,
                                                                  const String& name)
{
    static const char* const site = "Corvane::WindowsFileService::openSeqFileByHandle";
    switch (GetFileType(handle))
    {
    case FILE_TYPE_DISK:
        // The mode is accepted as a whole value but passed on bit by bit, so fileOpenReadWrite has
        // to contain the bits of both other modes to give a file open both ways.
        if (mode == fileOpenRead || mode == fileOpenWrite || mode == fileOpenReadWrite)
            return seqHandle(
                new WindowsFile(handle, name, (mode & fileOpenRead) != 0, (mode & fileOpenWrite) != 0));
        break;
    case FILE_TYPE_CHAR:
        // Character devices and pipes work in one direction here, so fileOpenReadWrite falls
        // through to the exception at the end.
        if (mode == fileOpenRead || mode == fileOpenWrite)
            return seqHandle(new WindowsConsole(handle, name, mode == fileOpenWrite));
        break;
    case FILE_TYPE_PIPE:
        if (mode == fileOpenRead || mode == fileOpenWrite)
            return seqHandle(new WindowsPipe(handle, name, mode == fileOpenWrite));
        break;
    // GetFileType also returns this value when it fails, for example on a closed handle.
    case FILE_TYPE_UNKNOWN:
        throw InvalidParamException(CORVANE_LOC(site), 1, String(L"Unknown handle value"));
    default:
        break;
    }
    throw InvalidParamException(CORVANE_LOC(site), 1, String(L"Cannot open handle with such a mode"));
}

namespace
{

// The handle value behind a (pointer, size) pair: 4 bytes (sign-extended) or the full handle width.
HANDLE handleValue(const void* handle, std::size_t size, const char* site)
{
    if (size != 4 && size != sizeof(HANDLE))
        throw InvalidParamException(CORVANE_LOC(site), 2, String(L"Unknown handle type"));
    if (handle == nullptr)
        throw InvalidParamException(CORVANE_LOC(site), 1, String(L"Invalid handle address"));
    std::int64_t value;
    if (size == 4)
    {
        // The signed type does the widening: the bytes of 0xFFFFFFF4 become -12, not 4294967284,
        // and 0xFFFFFFFF becomes -1, which the check below refuses.
        std::int32_t narrow;
        std::memcpy(&narrow, handle, 4);
        value = narrow;
    }
    else
    {
        // Reads 8 bytes. Size 4 was handled above, so this branch runs only where a handle is 8
        // bytes wide and the caller has said it passes that many.
        std::memcpy(&value, handle, sizeof(value));
    }
    // Zero and -1 (INVALID_HANDLE_VALUE) are what failed system calls return in place of a handle.
    if (value == 0 || value == -1)
        throw InvalidParamException(CORVANE_LOC(site), 1, String(L"Invalid handle value"));
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value));
}

String handleName(HANDLE handle)
{
    TextFormatBuffer<wchar_t, SmallAlloc<256>> format;
    format.setPattern(L"handle://%1");
    format.setRadix(16);
    format.setArgInt64(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle)));
    return String(format.render());
}

} // namespace

// On success the returned stream owns the caller's handle, so the caller must not close it any
// more.
RefCntPtr<ISeqFileHandle> WindowsFileService::openSeqFile(const void* handle, std::size_t size,
                                                          unsigned int mode)
{
    const HANDLE value = handleValue(handle, size, "Corvane::WindowsFileService::openSeqFile");
    return openSeqFileByHandle(value, mode, handleName(value));
}

RefCntPtr<IRndFileHandle> WindowsFileService::openRndFile(const void* handle, std::size_t size,
                                                          unsigned int mode)
{
    static const char* const site = "Corvane::WindowsFileService::openRndFile";
    const HANDLE value = handleValue(handle, size, site);
    // Checked before wrapping, so a refused handle stays with the caller.
    if (GetFileType(value) != FILE_TYPE_DISK)
        throw InvalidParamException(CORVANE_LOC(site), 1,
                                    String(L"Cannot open such a handle as random access file"));
    RefCntPtr<ISeqFileHandle> stream = openSeqFileByHandle(value, mode, handleName(value));
    // The result is a second counted pointer to the same stream, which keeps it alive when the
    // local one goes.
    return RefCntPtr<IRndFileHandle>(&stream->getIfc<IRndFileHandle>());
}

RefCntPtr<IRndFileHandle> WindowsFileService::openRndFile(ConstStringT<wchar_t> name, unsigned int mode,
                                                          unsigned int flags)
{
    static const char* const site = "Corvane::WindowsFileService::openRndFile";
    // Opens the name like any stream and then asks the object for random access, since only the
    // opened handle shows which class it needs. A stream without that interface is let go by the
    // local pointer when the exception leaves.
    RefCntPtr<ISeqFileHandle> stream = openSeqFile(name, mode, flags);
    IRndFileHandle* random = stream->findIfc<IRndFileHandle>();
    if (random == nullptr)
        throw InvalidParamException(CORVANE_LOC(site), 1, String(L"File cannot be opened in random access"));
    return RefCntPtr<IRndFileHandle>(random);
}

// The console object is given the number of the standard stream (STD_INPUT_HANDLE is -10), not a
// handle fetched here. The last argument is false for input and true for both outputs.
RefCntPtr<ISeqFileHandle> WindowsFileService::openStdFile(unsigned int stream)
{
    switch (stream)
    {
    case 0:
        return seqHandle(new WindowsStdConsole(static_cast<int>(STD_INPUT_HANDLE), String(L"stdin"), false));
    case 1:
        return seqHandle(new WindowsStdConsole(static_cast<int>(STD_OUTPUT_HANDLE), String(L"stdout"), true));
    case 2:
        return seqHandle(new WindowsStdConsole(static_cast<int>(STD_ERROR_HANDLE), String(L"stderr"), true));
    default:
        throw InvalidParamException(CORVANE_LOC("Corvane::WindowsFileService::openStdFile"), 1,
                                    String(L"Unknown stdfile type"));
    }
}

namespace
{

// Connects a reading client end to the pipe's server end.
KernelHandle createPipeOtherSide(HANDLE server, const String& name)
{
    static const char* const site = "Corvane::WindowsFileService::createPipeOtherSide";
    // Manual-reset and initially unset: once the connect completes, the event stays set until the
    // wait below, however early that happens.
    const KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.isValid())
        throw FileOpenError(CORVANE_LOC(site), GetLastError(), name);
    OVERLAPPED connect{};
    connect.hEvent = event.get();
    bool pending = false;
    if (!ConnectNamedPipe(server, &connect))
    {
        // ERROR_IO_PENDING means that the connect is under way and will set the event.
        // ERROR_PIPE_CONNECTED means that a client was already there, which counts as success with
        // nothing to wait for.
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING)
        {
            pending = true;
        }
        else if (error != ERROR_PIPE_CONNECTED)
            throw FileOpenError(CORVANE_LOC(site), error, name);
    }
    // GENERIC_READ matches the server's PIPE_ACCESS_OUTBOUND, since the client may only ask for
    // the direction the pipe offers.
    KernelHandle client(
        CreateFileW(name.cStr(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!client.isValid())
    {
        // Read before CancelIo, which can replace it.
        const DWORD error = GetLastError();
        CancelIo(server);
        throw FileOpenError(CORVANE_LOC(site), error, name);
    }
    // The pending connect uses the OVERLAPPED record on this stack and the event, so the function
    // must not return before it has completed.
    if (pending)
        WaitForSingleObject(event.get(), INFINITE);
    return client;
}

} // namespace

// The server end becomes the writing stream and a client opened on the same name the reading one.
// Each handle has a local owner until its stream exists, so an exception at any step closes what
// has been made so far.
void WindowsFileService::createPipe(RefCntPtr<ISeqFileHandle>& readEnd, RefCntPtr<ISeqFileHandle>& writeEnd)
{
    // Pipe names are the whole machine's: a name no other program can foresee and take first, and only this
    // run (the pipe's owner), SYSTEM and the Administrators may open it, so that no other account reads what
    // a child writes or takes the reading end before this run does.
    SecurityAttributes_t attributes(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)");
    // fetch_add returns the old count, so the first pipe is number 1. All attempts below share the
    // number and differ in their random part.
    const std::uint32_t number = pipeCounter.fetch_add(1) + 1;
    String name;
    KernelHandle server;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 16 && !server.isValid(); ++attempt)
    {
        TextFormatBuffer<wchar_t, SmallAlloc<256>> format;
        format.setPattern(L"\\\\.\\pipe\\corvane-pipe-%1-%2-%3");
        format.setArgUnsigned(GetCurrentProcessId());
        format.setArgUnsigned(number);
        format.setArgUnsigned(systemRandom32());
        name = String(format.render());
        // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, instead
        // of joining another program's pipe. The limit of one instance leaves room for this run's
        // own pair only.
        server.reset(CreateNamedPipeW(
            name.cStr(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, attributes.get()));
        // Kept for the exception after the loop, which reports the error of the last attempt.
        error = GetLastError();
        // A name that another program holds is tried again with another.
        if (!server.isValid() && error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY)
            break;
    }
    if (!server.isValid())
        throw FileOpenError(CORVANE_LOC("Corvane::WindowsFileService::createPipe"), error, name);
    KernelHandle client = createPipeOtherSide(server.get(), name);
    RefCntPtr<ISeqFileHandle> writer = seqHandle(new WindowsPipe(server.get(), name, true));
    static_cast<void>(server.release()); // the writing end's now
    RefCntPtr<ISeqFileHandle> reader = seqHandle(new WindowsPipe(client.get(), name, false));
    static_cast<void>(client.release()); // the reading end's now
    // The caller's pointers are set only when both streams exist, so a failure leaves them as they
    // were.
    writeEnd = writer;
    readEnd = reader;
}

// A name that is not unique is used as it is in the temporary folder, and the same file serves
// again on the next call. A unique one only lends a prefix to a name the system makes up.
RefCntPtr<TemporaryFile> WindowsFileService::createTempFile(ConstStringT<wchar_t> name, bool unique)
{
    wchar_t folder[520];
    // A result of 520 or more is the size the path would need, and the buffer then holds no usable
    // path. Otherwise it is the length without the terminating null, as the format argument below
    // expects.
    const DWORD length = GetTempPathW(520, folder);
    if (length == 0 || length >= 520)
        throw FileOpenError(CORVANE_LOC("Corvane::WindowsFileService::createTempFile"), GetLastError(),
                            String(name));
    String fullName;
    RefCntPtr<ISeqFileHandle> stream;
    if (!unique)
    {
        TextFormatBuffer<wchar_t, SmallAlloc<256>> format;
        format.setPattern(L"%1\\%2");
        format.setArg(ConstStringT<wchar_t>(folder, length));
        format.setArg(name);
        fullName = String(format.render());
        // A reused file starts empty, like a new one.
        stream = openSeqFile(fullName.getConstStr(), fileOpenWrite, 0x268 | openTruncate);
    }
    else
    {
        const String prefix(name);
        // GetTempFileNameW needs room for MAX_PATH characters. It uses at most the first three
        // characters of the prefix, and with 0 as the number it picks a free name and creates the
        // empty file, so the open that follows meets an existing file.
        wchar_t made[MAX_PATH + 16];
        if (GetTempFileNameW(folder, prefix.cStr(), 0, made) == 0)
            throw FileOpenError(CORVANE_LOC("Corvane::WindowsFileService::createTempFile"), GetLastError(),
                                prefix);
        fullName = String(made);
        stream = openSeqFile(fullName.getConstStr(), fileOpenWrite, 0x4E8);
    }
    return RefCntPtr<TemporaryFile>(new TemporaryFile(*this, stream, fullName));
}

// Access values 0 to 3 index the table and become the _waccess modes for existence, reading,
// writing and both. For writing, _waccess looks at the read-only attribute and not at the access
// rights, so a later open can still fail after a true answer.
bool WindowsFileService::canOpenFile(ConstStringT<wchar_t> name, unsigned int access)
{
    const String fileName(name);
    static const int modes[] = {0, 4, 2, 6};
    if (access < 4)
        return _waccess(systemPath(name).cStr(), modes[access]) == 0;
    if (access != fileExecutable)
        return false;
    const size_t length = name.getLength();
    // The extension is cut from the end of the name, so the length is checked before the
    // subtraction. For "tool.EXE" (8 characters) it starts at index 5 and gives "EXE", which
    // matches "exe" because case is ignored.
    if (length < 4)
        return false;
    static const wchar_t* const kinds[] = {L"exe", L"com", L"bat", L"cmd"};
    const ConstStringT<wchar_t> extension(name.getData() + length - 3, 3);
    bool known = false;
    for (const wchar_t* kind : kinds)
        known = known || equalsAsciiNoCase(extension, kind);
    // Running a program needs read (execute) access to it.
    return known && _waccess(systemPath(name).cStr(), 4) == 0;
}

RefCntPtr<IDirectoryIterator> WindowsFileService::openDirectory(ConstStringT<wchar_t> folder)
{
    return RefCntPtr<IDirectoryIterator>(new WindowsDirectoryIterator(*this, false, folder));
}

// The iterator comes back already standing on the entry, so the caller reads its information
// without calling getNext first. Finding nothing raises ERROR_FILE_NOT_FOUND.
RefCntPtr<IDirectoryIterator> WindowsFileService::getFileInfo(ConstStringT<wchar_t> name)
{
    RefCntPtr<IDirectoryIterator> found(new WindowsDirectoryIterator(*this, true, name));
    if (!found->getNext())
        throw FileOpenError(CORVANE_LOC("Corvane::WindowsFileService::getFileInfo"), ERROR_FILE_NOT_FOUND,
                            String(name));
    return found;
}

// Missing parents are made from the top down: for "C:\a\b\c" with only "C:\a" present, the call
// for "C:\a\b" finishes before "c" is created. The recursion stops at a parent that exists, is a
// root or is empty. The folder itself must not exist yet, because CreateDirectoryW fails on an
// existing one.
void WindowsFileService::createFolder(ConstStringT<wchar_t> name, bool recursive)
{
    static const char* const site = "Corvane::WindowsFileService::createFolder";
    // Trailing separators name the same folder ("C:\a\" is "C:\a").
    const ConstStringT<wchar_t> folder = withoutTrailingSeparators(name);

    if (recursive)
    {
        const ConstStringT<wchar_t> parent = parentPath(folder);
        if (parent.getLength() != 0 && !isRootPath(parent) && !canOpenFile(parent, fileExists))
        {
            try
            {
                createFolder(parent, true);
            }
            catch (const ErrNoException& error)
            {
                // Each level names its own folder and takes over the system error number from
                // below, so the outermost exception still tells why the deepest step failed. A
                // cause without a number is reported as 0.
                throw FolderCreationException(CORVANE_LOC(site), error.getErrorNr(), String(folder)) << error;
            }
            catch (const Exception& error)
            {
                throw FolderCreationException(CORVANE_LOC(site), 0, String(folder)) << error;
            }
        }
    }
    const String fileName(folder);
    const String systemName = systemPath(folder);
    if (!CreateDirectoryW(systemName.cStr(), nullptr))
        throw FolderCreationException(CORVANE_LOC(site), GetLastError(), fileName);
}

// The system path is made once here; everything below the folder is joined to it.
void WindowsFileService::removeFolder(ConstStringT<wchar_t> name, bool recursive)
{
    const String folder(name);
    removeFolderAt(folder, systemPath(name), recursive);
}

// Tries the plain removal first, so an empty folder needs no listing. Only ERROR_DIR_NOT_EMPTY
// together with the recursive flag leads to emptying the folder and removing it again.
void WindowsFileService::removeFolderAt(const String& folder, const String& systemName, bool recursive)
{
    static const char* const site = "Corvane::WindowsFileService::removeFolder";
    const DWORD error = deleteEntry(systemName, true);
    if (error == 0)
        return;
    if (error != ERROR_DIR_NOT_EMPTY)
        throw FileDeletionException(CORVANE_LOC(site), error, folder);
    if (!recursive)
        throw FolderNotEmptyException(CORVANE_LOC(site), ERROR_DIR_NOT_EMPTY, folder);

    // The names found are used as they are: joined to the folder's system name, never made full again.
    WIN32_FIND_DATAW found;
    {
        // The holder's block ends before the folder is removed again, because an open listing
        // keeps the folder in use. A listing that cannot start is not reported here; the last call
        // then finds the folder still filled.
        const FindHolder find{FindFirstFileW(joinPath(systemName.getConstStr(), L"*.*").cStr(), &found)};
        if (find.handle != INVALID_HANDLE_VALUE)
        {
            do
            {
                // These two are the folder itself and its parent; following them would delete
                // outside the entries meant.
                if (lstrcmpW(found.cFileName, L".") == 0 || lstrcmpW(found.cFileName, L"..") == 0)
                    continue;
                const ConstStringT<wchar_t> entryName(found.cFileName, lstrlenW(found.cFileName));
                const String entry = joinPath(folder.getConstStr(), entryName);
                const String systemEntry = joinPath(systemName.getConstStr(), entryName);
                const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                try
                {
                    // A link goes as a link: what it points to is never entered.
                    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                        removeLink(systemEntry.getConstStr(), entry.getConstStr());
                    else if (isFolder)
                        removeFolderAt(entry, systemEntry, true);
                    else if (const DWORD deleteError = deleteEntry(systemEntry, false))
                        throw FileDeletionException(CORVANE_LOC(site), deleteError, entry);
                }
                catch (const Exception& inner)
                {
                    // A file's exception already names what could not be deleted and passes
                    // unchanged. A subfolder's is wrapped at each level, so the chain leads from
                    // the outer folder down to the entry that failed.
                    if (!isFolder)
                        throw;
                    throw FolderNotEmptyException(CORVANE_LOC(site), 0, folder) << inner;
                }
            } while (FindNextFileW(find.handle, &found));
        }
    }
    // With recursive false this call cannot list again, so the recursion ends: entries that are
    // still there, or were added meanwhile, raise FolderNotEmptyException instead of starting
    // another round.
    removeFolderAt(folder, systemName, false);
}

void WindowsFileService::copy(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite)
{
    copyAt(String(source), systemPath(source), String(target), systemPath(target), overwrite);
}

// Looks up the source's attributes to tell a folder from a file. When nothing is found it still
// goes on to CopyFileW, whose error then describes the failure.
void WindowsFileService::copyAt(const String& source, const String& from, const String& target,
                                const String& to, bool overwrite)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(from.cStr(), &found);
    if (find != INVALID_HANDLE_VALUE)
    {
        FindClose(find);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            copyDirectoriesAt(source, from, target, to);
            return;
        }
    }
    // CopyFileW's last argument means "fail if the target exists", the opposite of overwrite, so
    // the value is turned round.
    if (!CopyFileW(from.cStr(), to.cStr(), overwrite ? FALSE : TRUE))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFileService::copy"), GetLastError(), target);
}

void WindowsFileService::copyDirectories(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target)
{
    copyDirectoriesAt(String(source), systemPath(source), String(target), systemPath(target));
}

// Walks the source tree and calls itself for subfolders and copyAt for files. An existing target
// folder is kept and added to, and files of the same name in it are replaced.
void WindowsFileService::copyDirectoriesAt(const String& source, const String& from, const String& target,
                                           const String& to)
{
    try
    {
        if (!canOpenFile(to.getConstStr(), fileExists))
            createFolder(to.getConstStr(), true);
        // The names found are used as they are, on both sides.
        RefCntPtr<IDirectoryIterator> entries = openDirectory(from.getConstStr());
        while (entries->getNext())
        {
            const IDirectoryIterator::IFileInformation& entry = entries->info();
            // The "." and ".." entries would lead the walk back into this folder or up to its
            // parent.
            if (entry.type == IDirectoryIterator::typeDots)
                continue;
            const String sourceName = joinPath(source.getConstStr(), entry.name);
            const String fromName = joinPath(from.getConstStr(), entry.name);
            const String targetName = joinPath(target.getConstStr(), entry.name);
            const String toName = joinPath(to.getConstStr(), entry.name);
            if (entry.type == IDirectoryIterator::typeFolder)
                copyDirectoriesAt(sourceName, fromName, targetName, toName);
            else
                copyAt(sourceName, fromName, targetName, toName, true);
        }
    }
    catch (Exception& error)
    {
        // The context is added to the exception in flight and the same object is thrown on, so its
        // type survives. Each level adds its own pair of folders, the innermost first.
        error.addContext(
            ErrorMessageException(CORVANE_LOC("Corvane::WindowsFileService::copyDirectories"),
                                  String(L"Copying directory '" + source + L"' to '" + target + L"'")));
        throw;
    }
}

void WindowsFileService::move(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target, bool overwrite)
{
    const String from = systemPath(source);
    const String to = systemPath(target);
    // MOVEFILE_COPY_ALLOWED is not given, so moving a file to another volume fails instead of
    // turning into a copy. Without overwrite an existing target is an error too.
    if (!MoveFileExW(from.cStr(), to.cStr(), overwrite ? MOVEFILE_REPLACE_EXISTING : 0))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFileService::move"), GetLastError(), String(target));
}

// Tries the direct link first and takes the detour only if the new name exists and may be
// replaced. The old file keeps its name until the finished link is moved over it, so a failure to
// create the link does not cost the old file.
void WindowsFileService::link(ConstStringT<wchar_t> newName, ConstStringT<wchar_t> existing, bool overwrite)
{
    const String linkName = systemPath(newName);
    const String existingName = systemPath(existing);
    BOOL made = CreateHardLinkW(linkName.cStr(), existingName.cStr(), nullptr);
    if (!made && overwrite && GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Replace the file of the new name: link beside it, then move the link over it.
        const String beside(linkName + L".$lnk");
        // Clears a link left by an earlier run. Usually there is none, so the result is not looked
        // at.
        DeleteFileW(beside.cStr());
        made = CreateHardLinkW(beside.cStr(), existingName.cStr(), nullptr) &&
               MoveFileExW(beside.cStr(), linkName.cStr(), MOVEFILE_REPLACE_EXISTING);
        if (!made)
        {
            // The clean-up can change the last error, and the exception below reads it again, so
            // the cause is saved and put back.
            const DWORD error = GetLastError();
            DeleteFileW(beside.cStr());
            SetLastError(error);
        }
    }
    if (!made)
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFileService::link"), GetLastError(), String(existing));
}

// Shares deleteEntry with the folder removal, so a read-only file is deleted too.
void WindowsFileService::remove(ConstStringT<wchar_t> name)
{
    const String fileName(name);
    if (const DWORD error = deleteEntry(systemPath(name), false))
        throw FileDeletionException(CORVANE_LOC("Corvane::WindowsFileService::remove"), error, fileName);
}

RefCntPtr<IMappedFile> WindowsFileService::mapFile(ConstStringT<wchar_t> name, unsigned int type)
{
    return RefCntPtr<IMappedFile>(new WindowsMappedFile(name, type));
}

// Names are returned unchanged, and the three numbers have no effect here.
String WindowsFileService::formatPath(ConstStringT<wchar_t> name, unsigned int, unsigned int, unsigned int)
{
    return String(name);
}

String WindowsFileService::nativePath(ConstStringT<wchar_t> name)
{
    return String(name);
}

} // namespace Corvane

// Empty because only the symbol matters: a reference to it makes the linker keep this object file,
// and with it the constructor that registers the opener.
extern "C" void corvanePlatformStartup() {}
