/*
 * Indexes package archives one at a time. scanFolder hands matching names to scanPackage, which
 * unpacks the manifest into the temporary folder, has readControl fill a record and an identity,
 * checks them, hashes the archive and inserts the result in the map. The manifest has the same
 * path for each archive, so it must be read before the next one is unpacked. Errors gain context
 * on the way up: the key first, then the archive. An unreadable or incomplete manifest throws and
 * ends a folder scan, while a package refused by the checks is only reported and skipped.
 */
#include "setup/packages/PkgScanner_t.h"

#include <cstdint>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/NumberConversion.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextParser.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/UrlCredentials.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/MessageLine.h"
#include "setup/packages/PackageCheck.h"
#include "setup/packages/PackageReference_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

const wchar_t manifestName[] = L"control.ini";

bool endsWithZip(ConstStringT<wchar_t> name)
{
    static const wchar_t suffix[] = L".zip";
    const std::size_t n = name.getLength();
    // Without this guard n - 4 would wrap for a short name. A name that is just ".zip" passes.
    if (n < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (name.getData()[n - 4 + i] != suffix[i])
            return false;
    return true;
}

// Adds the key to an error of reading its value (an invalid UTF-8 byte, a number that is none).
void nameKey(Exception& error, const char* key)
{
    static const char* const site = "TrmSetup::PkgScanner_t::readControl";
    error.addContext(
        ErrorMessageException(CORVANE_LOC(site), String(String(L"Cannot read item: ") + String(key))));
}

// Occurrence index of key as a String; false when there is none.
bool occurrence(const IniConfigT::Section& section, const char* key, std::uint32_t index, String& out)
{
    try
    {
        return section.getString(ConstStringT<char>(key), out, index);
    }
    catch (Exception& e)
    {
        // The context is added to the caught object and a plain throw passes that same object on,
        // so the caller still sees the original error type.
        nameKey(e, key);
        throw;
    }
}

void readBool(IniConfigT::Section& section, const char* key, bool& out)
{
    try
    {
        section.getBool(ConstStringT<char>(key), out);
    }
    catch (Exception& e)
    {
        nameKey(e, key);
        throw;
    }
}

const char* const scanSite = "TrmSetup::PkgScanner_t::scanPackage";

// Decimal digits as a 64-bit size (extra files beyond 4 GB are described exactly); false when the
// number does not fit.
bool readSize(ConstStringT<wchar_t> digits, std::uint64_t& size)
{
    // Precondition: the text holds decimal digits only, since the subtraction below does not test
    // them. An empty text gives 0 and true.
    size = 0;
    for (std::size_t i = 0; i < digits.getLength(); ++i)
    {
        const std::uint64_t digit = static_cast<std::uint64_t>(digits.getData()[i] - L'0');
        // Tested before the multiplication so size cannot wrap: at 1844674407370955161 a digit 5
        // still fits, a digit 6 does not. On false, size holds the digits read so far and must not
        // be used.
        if (size > (UINT64_MAX - digit) / 10)
            return false;
        size = size * 10 + digit;
    }
    return true;
}

// For a manifest that was read but lacks a required value; the reason is attached to an error that
// names the archive. It does not return, so scanPackage can go on as if the value were present.
[[noreturn]] void refuseManifest(const String& fileName, const Exception& reason)
{
    throw ErrorMessageException(CORVANE_LOC(scanSite),
                                String(String(L"Invalid manifest in package archive: ") + fileName))
        << reason;
}

} // namespace

PkgScanner_t::PkgScanner_t(const String& unzipPath, const TempFld_t& tempFolder,
                           const RefCntPtr<ISeqFileHandle>& out)
    : unpacker(unzipPath), folder(tempFolder), output(out)
{
}

void PkgScanner_t::scanFolder(PackageMap_t& packages, const String& folderPath)
{
    RefCntPtr<IDirectoryIterator> entries = getFileService().openDirectory(folderPath.getConstStr());
    while (entries->getNext())
    {
        const String name(entries->info().name);
        if (endsWithZip(name.getConstStr()))
            scanPackage(packages, entries->fullPath(), name);
    }
}

void PkgScanner_t::scanPackage(PackageMap_t& packages, const String& archivePath, const String& fileName)
{
    Unpacker_t::MemberList members;
    // Only the manifest is extracted; the archive's other members are not needed to index it.
    members.add(String(manifestName));
    unpacker.unpack(members, archivePath, folder.getPath(), output);

    PackageRecord_t record;
    PackageID_t id;
    try
    {
        readControl(record, id);
    }
    catch (Exception& e)
    {
        // The manifest's own errors (its INI text, a value) name no archive.
        e.addContext(ErrorMessageException(
            CORVANE_LOC(scanSite), String(String(L"Invalid manifest in package archive: ") + fileName)));
        throw;
    }
    // The record keeps the bare file name, not the path, so the index does not depend on where the
    // folder lies.
    record.location = fileName;

    // readControl ignores a missing name or version, so both are tested here, before the checks
    // and the map use them as the package's identity.
    if (id.name.isEmpty())
        refuseManifest(fileName, ErrorMessageException(CORVANE_LOC(scanSite),
                                                       String(L"The manifest gives no package name")));
    if (id.version.isEmpty())
        refuseManifest(fileName, ErrorMessageException(CORVANE_LOC(scanSite),
                                                       String(L"The manifest gives no package version")));
    try
    {
        checkPackage(id, record);
        checkNameStandsAlone(id);
    }
    catch (const Exception& e)
    {
        // An unsafe package stays out of the index; the folder's other archives are indexed all the same.
        const String reason = messageLine(e.getMessage());
        LogObject log(CORVANE_LOC(scanSite));
        log.error("Package archive refused: %1 (%2)") << fileName << reason;
        TextPrinter<> printer((SeqFileOutput(output)));
        printer("Package refused: %1: %2\n") << fileName << reason;
        // Leaves before hashPackage and insert: a refused archive is not hashed and gets no
        // "Package:" line.
        return;
    }
    // Size and digest must be in the record before it goes into the map. An archive whose identity
    // is already in the map is still hashed and printed, though its record is not kept.
    hashPackage(record, archivePath, fileName);
    packages.insert(id, record);
}

IniConfigT::Section PkgScanner_t::getPackageSection(const IniConfigT& manifest)
{
    return manifest.getSection(ConstStringT<char>("package"));
}

void PkgScanner_t::readControl(PackageRecord_t& record, PackageID_t& id)
{
    const String manifestPath(folder.makePath(ConstStringT<wchar_t>(manifestName)));
    RefCntPtr<ISeqFileHandle> file = getFileService().openSeqFile(
        manifestPath, WindowsFileService::fileOpenRead, WindowsFileService::shareRead);
    // The parser takes one byte at a time: from a buffer, not one file read per byte.
    const IniConfigT manifest{
        IniConfigT::Input(SeqFileInput(RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(file))))};
    IniConfigT::Section section = getPackageSection(manifest);

    // The results are ignored on purpose: a missing key is no error at this point. Only name and
    // version are required, and scanPackage tests those two after this method returns.
    occurrence(section, "name", 0, id.name);
    occurrence(section, "version", 0, id.version);
    readDepends(section, "depends", record.depends);
    readDepends(section, "conflicts", record.conflicts);
    readDepends(section, "replaces", record.replaces);
    readDepends(section, "implements", record.implements);
    readDepends(section, "triggers", record.triggers);
    // Each script has its own key and its own slot in the record, so a new ScriptKind needs a line
    // here to be read from the manifest.
    occurrence(section, "install", 0, record.script(ScriptKind::install));
    occurrence(section, "uninstall", 0, record.script(ScriptKind::uninstall));
    occurrence(section, "postInstall", 0, record.script(ScriptKind::postInstall));
    occurrence(section, "preUninstall", 0, record.script(ScriptKind::preUninstall));
    occurrence(section, "reconfigure", 0, record.script(ScriptKind::reconfigure));
    occurrence(section, "installer", 0, record.installer);
    readBool(section, "isLib", record.isLib);
    readBool(section, "isGroup", record.isGroup);
    occurrence(section, "appName", 0, record.appName);
    readDownloads(section, "download", record.downloads);
    readUpdateMode(section, record);
}

void PkgScanner_t::readDepends(const IniConfigT::Section& section, const char* key,
                               PackageRecord_t::RefList& list)
{
    // Occurrences are numbered from 0 and the loop stops at the first index that is absent: with
    // two "depends" lines, 0 and 1 are parsed and 2 ends it. A key that does not occur leaves the
    // list empty.
    list.clear();
    String value;
    for (std::uint32_t i = 0; occurrence(section, key, i, value); ++i)
    {
        try
        {
            list.add(PackageReference_t::parse(value));
        }
        catch (const Exception& e)
        {
            static const char* const site = "TrmSetup::PkgScanner_t::readDepends";
            // The message holds both key and value, as in "Cannot parse item: depends:abc",
            // because a manifest can have many references under several keys. The parser's own
            // error is attached as the cause.
            throw ErrorMessageException(CORVANE_LOC(site),
                                        String(String(L"Cannot parse item: ") + String(key) + L':' + value))
                << e;
        }
    }
}

void PkgScanner_t::readDownloads(const IniConfigT::Section& section, const char* key,
                                 PackageRecord_t::DownloadList& list)
{
    static const char* const site = "TrmSetup::PkgScanner_t::readDownloads";
    // Blanks, URL, white space, target, white space, "(size , digest)", blanks; \b is one or more
    // blanks, tabs or line ends.
    static const wchar_t pattern[] = L" %1\b%2\b(%u3 , %[0-9a-fA-F]4) ";
    // As in readDepends, the key's occurrences are taken from index 0 until one is absent, and the
    // first bad definition ends the reading with an error.
    list.clear();
    TextParser<wchar_t, SmallAlloc<256>> parser;
    String value;
    for (std::uint32_t i = 0; occurrence(section, key, i, value); ++i)
    {
        // The download check compares 32 lower-case hex digits: any other digest could never match.
        // A password in the URL stays out of the message.
        PackageDownloadRef_t download;
        // The order of the tests matters: groups 3 and 4 exist only after a match. For "u t.zip
        // (1024, d)" the groups are 1 "u", 2 "t.zip", 3 "1024" and 4 the digest d, which must have
        // 32 digits. A size beyond 64 bits is refused like a bad pattern.
        if (!parser(ConstStringT<wchar_t>(pattern), value) || parser[4].length() != 32 ||
            !readSize(parser[3].text(), download.size))
            throw ErrorMessageException(
                CORVANE_LOC(site),
                String(String(L"Unable parse download definition: ") + hideUrlCredentials(value)));
        download.url = String(parser[1].text());
        download.target = String(parser[2].text());
        const ConstStringT<wchar_t> digest = parser[4].text();
        wchar_t lower[32];
        // The length test above guarantees 32 characters here, so the copy neither reads past the
        // digest nor leaves part of lower unset. "AB" is stored as "ab".
        for (std::size_t k = 0; k < 32; ++k)
            lower[k] = asciiLower(digest.getData()[k]);
        download.md5 = String(lower, 32);
        list.add(download);
    }
}

void PkgScanner_t::readUpdateMode(const IniConfigT::Section& section, PackageRecord_t& record)
{
    // The position of a word is the number stored in the record: auto 0, admin 1, manual 2, off 3.
    // Reordering the words would change the meaning of stored modes, and a new word also needs the
    // loop bound raised.
    static const char* const words[] = {"auto", "admin", "manual", "off"};
    const StringCore<char>* value = section.get(ConstStringT<char>("updateMode"));
    // A manifest without the key counts as "auto" and so gets mode 0. A key with an unlisted word
    // reaches the throw below.
    const ConstStringT<char> text = value != nullptr ? value->getConstStr() : ConstStringT<char>("auto");
    for (std::int32_t mode = 0; mode < 4; ++mode)
    {
        if (text.compare(ConstStringT<char>(words[mode])) == 0)
        {
            record.updateMode = mode;
            return;
        }
    }
    static const char* const site = "TrmSetup::PkgScanner_t::readUpdateMode";
    throw ErrorMessageException(CORVANE_LOC(site), String(L"Invalid argument for updateMode"));
}

void PkgScanner_t::hashPackage(PackageRecord_t& record, const String& archivePath, const String& fileName)
{
    RefCntPtr<ISeqFileHandle> archive = getFileService().openSeqFile(
        archivePath, WindowsFileService::fileOpenRead, WindowsFileService::shareRead);
    // Size and digest come from the same pass over the file, so they describe the same bytes. A
    // read may return less than a full block; only 0 ends the loop, so just the bytes got are
    // counted and hashed. An empty file gives size 0 and the digest of no data.
    Md5Context context;
    md5Init(context);
    // 64-bit: archives beyond 4 GB keep their true size.
    std::uint64_t size = 0;
    unsigned char block[4096];
    for (;;)
    {
        const std::size_t got = archive->read(block, sizeof block);
        if (got == 0)
            break;
        size += got;
        md5Update(context, block, got);
    }
    unsigned char digest[16];
    md5Final(context, digest);
    record.size = size;
    record.md5 = String(md5DigestToHexW(digest).c_str());

    // A 64-bit size has at most 20 decimal digits, well within the buffer. The text is a view, so
    // String is given its length as well.
    char digits[100];
    const ConstStringT<char> sizeText = _intr::unsignedNumberToString(size, digits, 10);
    TextPrinter<> printer((SeqFileOutput(output)));
    printer("Package: %1 size: %2: md5: %3\n")
        << fileName << String(sizeText.getData(), sizeText.getLength()) << record.md5;
}

} // namespace TrmSetup
