// PackageRecord_t: everything known about one package version (its identity is kept beside it, as the
// key of a package map). Copies share the texts and copy the lists element by element.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/SerializeStruct.h"
#include "framework/core/String.h"
#include "setup/packages/PackageDownloadRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/ScriptKind.h"

namespace TrmSetup
{

struct PackageRecord_t
{
    // The scripts a record names: the kinds install to reconfigure.
    static constexpr int scriptCount = 5;
    enum UpdateMode : std::int32_t
    {
        updateAuto = 0,
        updateAdmin = 1,
        updateManual = 2,
        updateOff = 3
    };

    using RefList = Corvane::AutoArrayT<PackageReference_t>;
    using DownloadList = Corvane::AutoArrayT<PackageDownloadRef_t>;

    Corvane::String location;  // archive file name in its repository folder
    Corvane::String installer; // lowest installer version that handles the package; empty: none
    RefList depends;
    RefList conflicts;
    RefList replaces;
    RefList implements;
    DownloadList downloads;
    RefList triggers;
    Corvane::String scripts[scriptCount]; // file names by kind; empty: no such script
    std::uint64_t size = 0;               // archive size in bytes
    Corvane::String md5;
    bool isLib = false;
    bool isGroup = false;
    Corvane::String appName;
    Corvane::String source;
    std::int32_t updateMode = updateAuto;

    // The script of a kind other than none.
    [[nodiscard]] Corvane::String& script(ScriptKind kind) { return scripts[static_cast<int>(kind)]; }
    [[nodiscard]] const Corvane::String& script(ScriptKind kind) const
    {
        return scripts[static_cast<int>(kind)];
    }

    // The record's sections; reading takes them in any order, skips unknown ones and keeps the defaults
    // of absent ones.
    template <class Ser> void serialize(Ser& ser)
    {
        RefListField dependsField{depends}, conflictsField{conflicts}, replacesField{replaces},
            implementsField{implements}, triggersField{triggers};
        DownloadListField downloadsField{downloads};
        Size64Field sizeField{size};
        Corvane::SerializeStruct<Ser> r(ser);
        r("instver", installer);
        r("depends", dependsField);
        r("conflicts", conflictsField);
        r("replaces", replacesField);
        r("implements", implementsField);
        r("triggers", triggersField);
        r("install", script(ScriptKind::install));
        r("uninstall", script(ScriptKind::uninstall));
        r("postInstall", script(ScriptKind::postInstall));
        r("preUninstall", script(ScriptKind::preUninstall));
        r("reconfigure", script(ScriptKind::reconfigure));
        r("appname", appName);
        r("md5", md5);
        r("source", source);
        r("size", sizeField);
        r("islib", isLib);
        r("location", location);
        r("downloads", downloadsField);
        r("isgroup", isGroup);
        r("updateMode", updateMode);
    }
};

} // namespace TrmSetup
