// PkgScanner_t: turns a folder of package archives into package map entries: extracts each archive's
// "control.ini" with the unzip runner into a temporary folder, reads the manifest into an identity and a
// record, measures the archive's size and MD5 digest, and prints one line per archive on its output (the
// package's size and digest, or why it was refused).
// The scanner shares the caller's temporary folder (a copy in its ring) and holds a reference to the output.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/IniConfigT.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageMap.h"
#include "setup/packages/PackageRecord_t.h"
#include "setup/packages/TempFld_t.h"
#include "setup/packages/Unpacker_t.h"

namespace TrmSetup
{

class PkgScanner_t
{
public:
    PkgScanner_t(const Corvane::String& unzipPath, const TempFld_t& folder,
                 const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);
    PkgScanner_t(const PkgScanner_t&) = delete;
    PkgScanner_t& operator=(const PkgScanner_t&) = delete;

    // Scans every archive of the folder whose name ends with ".zip" (exactly lower case), in listing
    // order; the first error ends the scan.
    void scanFolder(PackageMap_t& packages, const Corvane::String& folderPath);
    // Scans one archive; an identity already in the map keeps its first record. A manifest without name
    // or version is refused with an error naming the archive; a package that checkPackage or
    // checkNameStandsAlone refuses is left out, with a line on the output and in the log naming the archive
    // and the reason.
    void scanPackage(PackageMap_t& packages, const Corvane::String& archivePath,
                     const Corvane::String& fileName);

    // Reads the extracted manifest into the record and the identity.
    void readControl(PackageRecord_t& record, PackageID_t& id);
    // Every occurrence of key, each parsed as a package reference.
    static void readDepends(const Corvane::IniConfigT::Section& section, const char* key,
                            PackageRecord_t::RefList& list);
    // Every occurrence of key, each "url target (size, md5)" with an MD5 digest of 32 hex digits.
    static void readDownloads(const Corvane::IniConfigT::Section& section, const char* key,
                              PackageRecord_t::DownloadList& list);
    static void readUpdateMode(const Corvane::IniConfigT::Section& section, PackageRecord_t& record);
    // Size and digest of the archive, and the line "Package: <file> size: <n>: md5: <digest>".
    void hashPackage(PackageRecord_t& record, const Corvane::String& archivePath,
                     const Corvane::String& fileName);
    static Corvane::IniConfigT::Section getPackageSection(const Corvane::IniConfigT& manifest);

private:
    Unpacker_t unpacker;
    TempFld_t folder;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> output;
};

} // namespace TrmSetup
