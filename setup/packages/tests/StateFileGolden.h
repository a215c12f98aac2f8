// A golden state file for the packages.inf tests: every field of a record, as the writer writes it, kept
// as its parts so that tests can reorder and reformat them.
#pragma once

#include <string>
#include <vector>

namespace TrmSetupTest
{

// Each part begins with the blank that the writer puts before a string or section, so plain
// concatenation gives the writer's exact bytes.
struct GoldenPackage
{
    std::string head; // name and version strings
    std::vector<std::string> sections;
};

// The list is built anew for each call, so a test may reorder its copy freely. Records and
// sections stand in the order saving writes them, because the round-trip tests compare bytes; a
// new field must be added at the writer's position in all three records.
inline std::vector<GoldenPackage> goldenPackages()
{
    // Texts containing a parenthesis followed by a quote, such as "lib (>= 1.0)", need the ~
    // delimiter, since that pair would end a plain raw string early. Backslashes are literal here:
    // a doubled one is the file's own escape for a single backslash.
    return {
        {R"( "app" "2.0")",
         {
             R"( "instver"={ "1.2"})",
             R"~( "depends"={[ "lib (>= 1.0)", "tool", "x (< )"]})~",
             R"~( "conflicts"={[ "old (< 2)"]})~",
             R"( "replaces"={[]})",
             R"~( "implements"={[ "virt (= 2.0)"]})~",
             R"~( "triggers"={[ "hook (<> 3)"]})~",
             R"( "install"={ "app_2_0.install.bat"})",
             R"( "uninstall"={ "app_2_0.uninstall.bat"})",
             R"( "postInstall"={ ""})",
             R"( "preUninstall"={ ""})",
             R"( "reconfigure"={ "re.bat"})",
             R"( "appname"={ "The \"App\" \\ editor"})",
             R"( "md5"={ "0123456789abcdef0123456789abcdef"})",
             R"( "source"={ "\\\\server\\share\\repo"})",
             R"( "size"={3000000000})",
             R"( "islib"={false})",
             R"( "location"={ "app-2.0.zip"})",
             R"( "downloads"={[ "url"={ "http://h/x.bin"} "target"={ "x.bin"} "size"={5000000000} "md5"={ "ff"}, "url"={ "https://h/y"} "target"={ "y.dat"} "size"={0} "md5"={ ""}]})",
             R"( "isgroup"={false})",
             R"( "updateMode"={2})",
         }},
        {R"( "app" "1.5")",
         {
             R"( "instver"={ ""})",      R"( "depends"={[]})",      R"( "conflicts"={[]})",
             R"( "replaces"={[]})",      R"( "implements"={[]})",   R"( "triggers"={[]})",
             R"( "install"={ ""})",      R"( "uninstall"={ ""})",   R"( "postInstall"={ ""})",
             R"( "preUninstall"={ ""})", R"( "reconfigure"={ ""})", R"( "appname"={ ""})",
             R"( "md5"={ ""})",          R"( "source"={ ""})",      R"( "size"={0})",
             R"( "islib"={false})",      R"( "location"={ ""})",    R"( "downloads"={[]})",
             R"( "isgroup"={true})",     R"( "updateMode"={-1})",
         }},
        {R"( "lib" "1.0")",
         {
             R"( "instver"={ ""})",
             R"( "depends"={[]})",
             R"( "conflicts"={[]})",
             R"( "replaces"={[ "oldlib"]})",
             R"( "implements"={[]})",
             R"( "triggers"={[]})",
             R"( "install"={ "lib_1_0.install.cmd"})",
             R"( "uninstall"={ ""})",
             R"( "postInstall"={ "lib_1_0.post.cmd"})",
             R"( "preUninstall"={ "lib_1_0.pre.cmd"})",
             R"( "reconfigure"={ ""})",
             R"( "appname"={ "Bibliothèque ✓"})",
             R"( "md5"={ "ffffffffffffffffffffffffffffffff"})",
             R"( "source"={ "http://repo.example/pkgs"})",
             R"( "size"={4294967296})",
             R"( "islib"={true})",
             R"( "location"={ "lib-1.0.zip"})",
             R"( "downloads"={[]})",
             R"( "isgroup"={false})",
             R"( "updateMode"={3})",
         }},
    };
}

// The text in before goes ahead of each section but not ahead of the head. With a line break and a
// tab, the head is followed by one indented line per section.
inline std::string joinPackage(const GoldenPackage& p, const std::string& before = "")
{
    std::string s = p.head;
    for (const std::string& section : p.sections)
        s += before + section;
    return s;
}

inline std::string goldenCollection()
{
    std::string s = "[";
    bool first = true;
    for (const GoldenPackage& p : goldenPackages())
    {
        // The comma is written ahead of each record except the first, so none trails before the
        // closing bracket.
        if (!first)
            s += ",";
        first = false;
        s += joinPackage(p);
    }
    return s + "]";
}

// "ghost" has no record among the golden packages: a manual name without a package must survive
// loading and saving.
inline const std::string goldenManual = R"( "manualPkgs"={[ "app", "ghost"]})";
inline const std::string goldenPostponed = R"( "postponed"={[ "lib"]})";

inline std::string goldenState()
{
    // The first closing brace ends 'packages', the second 'repository'. The name sets follow as
    // top-level sections and bring their own leading blank.
    return R"( "repository"={ "packages"={)" + goldenCollection() + "}}" + goldenManual + goldenPostponed;
}

inline std::string goldenIndex()
{
    // An index holds the same collection, but with 'packages' at the top level and without the
    // name sets.
    return R"( "packages"={)" + goldenCollection() + "}";
}

} // namespace TrmSetupTest
