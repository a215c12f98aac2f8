// Child processes: arguments read back by a real child through CommandLineToArgvW, batch files through
// the command interpreter, redirection, environment blocks, working folder, exit codes and failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "FileTestFolder.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/EnvNameOrder.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/Process.h"
#include "framework/platform/UnableToStartProcessException.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

std::wstring toWide(const String& s)
{
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}
String toString(const std::wstring& s)
{
    return String(s.data(), s.size());
}

std::wstring fromUtf8(const std::string& bytes)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

std::wstring fromHex(const std::string& hex)
{
    std::wstring text;
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4)
        text += static_cast<wchar_t>(std::stoul(hex.substr(i, 4), nullptr, 16));
    return text;
}

// What argprinter reported.
struct Report
{
    std::vector<std::wstring> args; // without argv[0]
    std::wstring program;
    std::wstring self; // the file that ran
    std::map<std::wstring, std::wstring> env;
    std::vector<std::wstring> block; // names of the environment block, in its order
    std::wstring cwd, var, path;
    bool inJob = false;
    std::string raw;
};

Report parse(const std::string& raw)
{
    Report r;
    r.raw = raw;
    std::size_t pos = 0;
    while (pos < raw.size())
    {
        std::size_t end = raw.find("\r\n", pos);
        if (end == std::string::npos)
            end = raw.size();
        const std::string line = raw.substr(pos, end - pos);
        pos = end + 2;
        if (line.rfind("arg ", 0) == 0)
        {
            const std::size_t blank = line.find(' ', 4);
            const int index = std::stoi(line.substr(4, blank - 4));
            const std::wstring text = blank == std::string::npos ? L"" : fromHex(line.substr(blank + 1));
            if (index == 0)
                r.program = text;
            else
                r.args.push_back(text);
        }
        else if (line.rfind("self ", 0) == 0)
        {
            r.self = fromUtf8(line.substr(5));
        }
        else if (line.rfind("env ", 0) == 0)
        {
            const std::wstring entry = fromUtf8(line.substr(4));
            const std::size_t split = entry.find(L'=', 1);
            r.env[entry.substr(0, split)] = entry.substr(split + 1);
        }
        else if (line.rfind("block ", 0) == 0)
        {
            r.block.push_back(fromUtf8(line.substr(6)));
        }
        else if (line.rfind("cwd ", 0) == 0)
        {
            r.cwd = fromUtf8(line.substr(4));
        }
        else if (line.rfind("var ", 0) == 0)
        {
            r.var = fromUtf8(line.substr(4));
        }
        else if (line.rfind("path ", 0) == 0)
        {
            r.path = fromUtf8(line.substr(5));
        }
        else if (line.rfind("injob ", 0) == 0)
        {
            r.inJob = line.substr(6) == "1";
        }
    }
    return r;
}

std::string readAll(const RefCntPtr<ISeqFileHandle>& stream)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const std::size_t n = stream->read(buffer, sizeof buffer);
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

HANDLE nativeHandle(const RefCntPtr<ISeqFileHandle>& stream)
{
    HANDLE h = nullptr;
    stream->getIfc<IFileExtractHandle>().getHandle(&h, sizeof h);
    return h;
}

// Starts the process with standard output into a pipe; returns what the child printed and its exit code.
Report runCaptured(Process& process, std::uint32_t* exitCode = nullptr)
{
    RefCntPtr<ISeqFileHandle> readEnd, writeEnd;
    getFileService().createPipe(readEnd, writeEnd);
    process.setStdOut(writeEnd);
    process.start();
    writeEnd.release();
    const std::string out = readAll(readEnd);
    const std::uint32_t code = process.wait();
    if (exitCode != nullptr)
        *exitCode = code;
    return parse(out);
}

const std::wstring argprinter = ChildRun::programPath(L"argprinter");

// Wine closes an ended child's handles a little after its process handle is signalled: share the files.
constexpr unsigned int shared = WindowsFileService::shareRead | WindowsFileService::shareWrite;

} // namespace

TEST(ProcessTest, ArgumentsReachTheChildUnchanged)
{
    const std::vector<std::wstring> cases = {
        L"plain",
        L"two words",
        L"",
        L"tab\there",
        L"\t",
        L"quote\"inside",
        L"\"",
        L"\"\"",
        L"trailing\\",
        L"C:\\Program Files\\Folder\\",
        L"back\\\\\"quote",
        L"\\\\server\\share\\",
        L"a\\b\\\\c",
        L" lead and trail ",
        L"a&b",
        L"C:\\R&D",
        L"x|y<z>w^(v)%PATH%!e!",
        L"\u00fcnic\u00f8de \u20ac",
        L"\\\"",
        L"end\\\\",
    };
    Process process(toString(argprinter));
    for (const std::wstring& text : cases)
        process.arg(text.data(), text.size());
    const Report report = runCaptured(process);
    EXPECT_EQ(report.program, argprinter);
    ASSERT_EQ(report.args.size(), cases.size()) << report.raw;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(report.args[i], cases[i]) << "argument " << i;
}

TEST(ProcessTest, CommandLineText)
{
    struct Case
    {
        const wchar_t* arg;
        const wchar_t* written;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"a\tb", L"\"a\tb\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\My Dir\\", L"\"C:\\My Dir\\\\\""},
        {L"no\\quote\\", L"no\\quote\\"},
        {L"a&b", L"a&b"},
    };
    for (const Case& c : cases)
    {
        Process process(L"C:\\Program Files\\tool.exe");
        process.arg(String(c.arg));
        EXPECT_EQ(toWide(process.getCmdLine()), std::wstring(L"\"C:\\Program Files\\tool.exe\" ") + c.written)
            << toWide(String(c.arg)).size();
    }
    // Batch files: the interpreter's metacharacters and a trailing backslash quote too, and a percent sign
    // cannot start a variable name. After an odd number of inner quotation marks the interpreter reads
    // the rest as quoted: blanks then get quotes of their own, metacharacters stand outside them.
    struct BatchCase
    {
        std::vector<const wchar_t*> args;
        const wchar_t* written;
    };
    const BatchCase batchCases[] = {
        {{L"plain"}, L"plain"},
        {{L""}, L"\"\""},
        {{L"C:\\R&D\\"}, L"\"C:\\R&D\\\\\""},
        {{L"C:\\Tools\\"}, L"\"C:\\Tools\\\\\""},
        {{L"a\\\"b"}, L"\"a\\\\\\\"b\""},
        {{L"50%"}, L"\"50%%cd:~0,0%\""},
        {{L"%USERNAME%"}, L"\"%%cd:~0,0%USERNAME%%cd:~0,0%\""},
        {{L"a=b"}, L"\"a=b\""},
        {{L"(x)"}, L"\"(x)\""},
        {{L"!v!"}, L"\"!v!\""},
        {{L"a\"b", L"x y&z", L"", L"q"}, L"\"a\\\"b\" x\" y\"&z \"\" q"},
    };
    for (const BatchCase& c : batchCases)
    {
        Process process(L"C:\\tools\\run.cmd");
        for (const wchar_t* a : c.args)
            process.arg(String(a));
        EXPECT_EQ(toWide(process.getCmdLine()), std::wstring(L"C:\\tools\\run.cmd ") + c.written);
    }
    Process withZero(L"tool.exe");
    EXPECT_THROW(withZero.arg(L"a\0b", 3), InvalidParamException);
    EXPECT_EQ(toWide(withZero.getCmdLine()), L"tool.exe");
    Process narrow(L"tool.exe");
    narrow.arg("\xc3\xbc").arg(L"x", 1);
    EXPECT_EQ(toWide(narrow.getCmdLine()), L"tool.exe \u00fc x");
}

// Batch scripts hand %* or "%~1" to a program that splits its command line by the system's rules.
TEST(ProcessTest, BatchFilesPassEveryArgumentOn)
{
    CorvaneTest::TestFolder folder;
    const std::wstring dir = folder / L"R&D (x) dir";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring marker = folder / L"injected.txt";
    const std::string printer(argprinter.begin(), argprinter.end());
    const std::string forwardAll = "@echo off\r\n\"" + printer + "\" %*\r\n";
    const std::wstring injection = L"x\" & echo bad> \"" + marker + L"\" & \"";
    // No percent sign: Wine's interpreter drops it where Windows' keeps it.
    const std::vector<std::wstring> table = {
        L"plain",
        L"two words",
        L"",
        L" lead and trail ",
        L"tab\there",
        L"trailing\\",
        L"C:\\Program Files\\Folder\\",
        L"end\\\\",
        L"a\\\"b",
        L"back\\\\\"quote",
        L"\\\"",
        L"\"",
        L"\"\"",
        L"a\"b c",
        L"say \"hi\" & bye",
        L"x \"y\" z\\",
        L"C:\\R&D",
        L"a|b",
        L"<in>",
        L"(p)",
        L"caret^",
        L"a=b",
        L"semi;colon",
        L"comma,",
        L"!v!",
        L"odd \" then & and | < > ^ ( ) later",
        injection,
    };
    // Once as they come, once after a lone quotation mark, which leaves the interpreter's quoting open.
    std::vector<std::wstring> args = table;
    args.push_back(L"\"");
    args.insert(args.end(), table.begin(), table.end());
    for (const wchar_t* name : {L"echo args.bat", L"echo args.cmd", L"UPPER.BAT"})
    {
        const std::wstring bat = dir + L"\\" + name;
        CorvaneTest::writeFile(bat, forwardAll);
        Process process(toString(bat));
        for (const std::wstring& a : args)
            process.arg(toString(a));
        const Report report = runCaptured(process);
        EXPECT_FALSE(CorvaneTest::exists(marker)) << "a second command ran";
        ASSERT_EQ(report.args.size(), args.size()) << report.raw;
        for (std::size_t i = 0; i < args.size(); ++i)
            EXPECT_EQ(report.args[i], args[i]) << "argument " << i << " of " << toWide(String(name)).c_str();
    }

    // "%~1" ... "%~9": each argument is one parameter of the batch file.
    const std::vector<std::wstring> parameters = {L"C:\\Tools\\", L"C:\\Program Files\\Folder\\",
                                                  L"two words",   L"C:\\R&D",
                                                  L"a|b",         L"(p) x",
                                                  L"caret^",      L"end\\\\",
                                                  L"semi;colon"};
    const std::wstring each = dir + L"\\each.bat";
    CorvaneTest::writeFile(
        each,
        "@\"" + printer + "\" \"%~1\" \"%~2\" \"%~3\" \"%~4\" \"%~5\" \"%~6\" \"%~7\" \"%~8\" \"%~9\"\r\n");
    Process process(toString(each));
    for (const std::wstring& a : parameters)
        process.arg(toString(a));
    const Report report = runCaptured(process);
    ASSERT_EQ(report.args.size(), parameters.size()) << report.raw;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(report.args[i], parameters[i]) << "parameter " << i + 1;

    Process lineBreak(toString(dir + L"\\echo args.bat"));
    EXPECT_THROW(lineBreak.arg(L"a\nb", 3), InvalidParamException);
}

// A cmd.exe beside the program or in the current folder is never the interpreter of a batch file.
TEST(ProcessTest, PlantedInterpreterNeverRuns)
{
    CorvaneTest::TestFolder folder;
    const std::wstring app = folder / L"app";
    const std::wstring current = folder / L"current";
    CreateDirectoryW(app.c_str(), nullptr);
    CreateDirectoryW(current.c_str(), nullptr);
    const std::wstring runner = app + L"\\runchild.exe";
    ASSERT_TRUE(CopyFileW(ChildRun::programPath(L"runchild").c_str(), runner.c_str(), FALSE));
    for (const std::wstring& planted : {app + L"\\cmd.exe", current + L"\\cmd.exe"})
        ASSERT_TRUE(CopyFileW(argprinter.c_str(), planted.c_str(), FALSE));
    const std::wstring bat = folder / L"forward.bat";
    CorvaneTest::writeFile(bat, "@echo off\r\n\"" + std::string(argprinter.begin(), argprinter.end()) +
                                    "\" %*\r\n");

    const ChildRun::Result r = ChildRun::runFile(runner, L"\"" + bat + L"\" one \"!PATH!\"", current.c_str());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    const Report report = parse(r.out);
    EXPECT_EQ(report.self, argprinter) << r.out;
    EXPECT_EQ(report.args, (std::vector<std::wstring>{L"one", L"!PATH!"})) << r.out;
}

// A program started without standard input (or without a console) gives its children the NUL device for
// it, and never makes a console.
TEST(ProcessTest, MissingStandardInputBecomesTheNulDevice)
{
    for (const wchar_t* mode : {L"", L"-detach "})
    {
        const ChildRun::Result r =
            ChildRun::run(L"nostdin", mode + (L"\"" + ChildRun::programPath(L"runchild") + L"\" \"" +
                                              argprinter + L"\" a b"));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        const Report report = parse(r.out);
        EXPECT_EQ(report.args, (std::vector<std::wstring>{L"a", L"b"})) << r.out;
        EXPECT_NE(r.out.find("stdin missing\r\n"), std::string::npos) << r.out;
    }
}

TEST(ProcessTest, RedirectionToAFileTakesBothStreams)
{
    CorvaneTest::TestFolder folder;
    const std::wstring name = folder / L"out.txt";
    {
        RefCntPtr<ISeqFileHandle> file = getFileService().openSeqFile(
            name.c_str(), WindowsFileService::fileOpenWrite,
            WindowsFileService::openCreate | WindowsFileService::openTruncate | shared);
        Process process(toString(argprinter));
        process.arg(L"hello", 5).setStdOutErr(file);
        process.start();
        EXPECT_EQ(process.wait(), 0u);
    }
    RefCntPtr<ISeqFileHandle> back =
        getFileService().openSeqFile(name.c_str(), WindowsFileService::fileOpenRead, shared);
    const std::string text = readAll(back);
    EXPECT_NE(text.find("argc 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stderr line\r\n"), std::string::npos) << text;
}

TEST(ProcessTest, StandardErrorToAPipeAlone)
{
    RefCntPtr<ISeqFileHandle> readEnd, writeEnd;
    getFileService().createPipe(readEnd, writeEnd);
    Process process(toString(argprinter));
    process.setStdErr(writeEnd);
    process.start();
    writeEnd.release();
    const std::string err = readAll(readEnd);
    EXPECT_EQ(process.wait(), 0u);
    EXPECT_EQ(err, "stderr line\r\n");
}

TEST(ProcessTest, HandlesAreNotInheritableAfterTheStart)
{
    RefCntPtr<ISeqFileHandle> readA, writeA, readB, writeB;
    getFileService().createPipe(readA, writeA);
    getFileService().createPipe(readB, writeB);
    Process first(toString(argprinter));
    first.setStdOut(writeA);
    first.start();
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(nativeHandle(writeA), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);

    // A later child with inherited handles must not hold the first pipe's write end open.
    Process second(toString(argprinter));
    second.arg(L"sleep", 5).arg(L"3000", 4).setStdOut(writeB);
    second.start();
    writeA.release();
    writeB.release();
    const std::string out = readAll(readA); // ends when the first child exits
    EXPECT_NE(out.find("argc 1"), std::string::npos);
    EXPECT_EQ(second.getExitCode(), static_cast<std::uint32_t>(Process::stillActive));
    first.wait();
    second.wait();
}

TEST(ProcessTest, EnvironmentBlockAndWorkingFolder)
{
    CorvaneTest::TestFolder folder;
    Process::Environment env = Process::getEnv();
    const String* oldPath = nullptr;
    if (auto* entry = env.find(String(L"Path")))
        oldPath = &entry->value;
    const String newPath = String(L"C:\\trm-test-bin;") + (oldPath ? *oldPath : String());
    env.replace(String(L"PATH"), newPath);
    env.replace(String(L"trmtest_var"), String(L"v\u00e4lue=1"));

    Process process(toString(argprinter));
    process.setEnv(env).setCurrentDir(toString(folder.path()));
    const Report report = runCaptured(process);
    EXPECT_EQ(report.path, toWide(newPath));
    EXPECT_EQ(report.var, L"v\u00e4lue=1");
    wchar_t expected[MAX_PATH];
    GetLongPathNameW(folder.path().c_str(), expected, MAX_PATH);
    wchar_t got[MAX_PATH];
    GetLongPathNameW(report.cwd.c_str(), got, MAX_PATH);
    EXPECT_EQ(std::wstring(got), std::wstring(expected));

    // Without a block the child inherits ours.
    Process plain(toString(argprinter));
    EXPECT_EQ(runCaptured(plain).var, L"(unset)");

    Process::Environment bad;
    bad.replace(String(L"A=B"), String(L"x"));
    EXPECT_THROW(plain.setEnv(bad), InvalidParamException);
}

// Names compare as the system sorts a block and matches a name: each unit upper-cased by the system's table,
// so letters sort before [ \ ] ^ _ ` and letters beyond A-Z have a case too.
TEST(ProcessTest, EnvironmentNameOrder)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int expected; // sign of compareEnvNames(a, b)
    };
    const Case cases[] = {
        {L"Path", L"PATH", 0},
        {L"a^", L"A_", -1},
        {L"A_", L"ab", 1},
        {L"TEMP", L"tmp", -1},
        {L"x", L"", 1},
        {L"", L"", 0},
        {L"Z", L"[", -1},
        {L"z", L"`", -1},
        {L"A_B", L"AB", 1},
        // A fold of A-Z alone keeps the first two names apart and orders the others the other way round.
        {L"\u00e4", L"\u00c4", 0},
        {L"\u00e4x", L"\u00c7", -1},
        {L"\u0431", L"\u042f", -1},
    };
    for (const Case& c : cases)
    {
        const int result = compareEnvNames(c.a, c.b);
        EXPECT_EQ(result < 0 ? -1 : (result > 0 ? 1 : 0), c.expected) << ChildRun::narrow(c.a);
    }
    // The comparison ends at the first zero unit, as for zero-terminated texts.
    EXPECT_EQ(compareEnvNames(ConstStringT<wchar_t>(L"A\0x", 3), ConstStringT<wchar_t>(L"a\0y", 3)), 0);

    const String stored(L"A_");
    EXPECT_TRUE(envNameLessNoCase(stored, String(L"ab"))); // the new name goes left
    EXPECT_FALSE(envNameLessNoCase(String(L"ab"), stored));
    EXPECT_FALSE(envNameLessNoCase(String(L"PATH"), String(L"Path")));
    EXPECT_FALSE(envNameLessNoCase(String(L"Path"), String(L"PATH")));
    // A null String is the empty text.
    EXPECT_FALSE(envNameLessNoCase(String(), String(L"")));
    EXPECT_FALSE(envNameLessNoCase(String(L""), String()));
    EXPECT_TRUE(envNameLessNoCase(String(L"a"), String()));
}

TEST(ProcessTest, EnvironmentMap)
{
    const auto keys = [](const Process::Environment& env)
    {
        std::vector<std::wstring> out;
        for (auto it = env.getFwIter(); it.hasItems();)
            out.push_back(toWide(it.getNext().key));
        return out;
    };
    Process::Environment env;
    env.insert(String(L"Path"), String(L"C:\\bin"));
    bool exists = false;
    auto it = env.insert(String(L"PATH"), String(L"D:\\other"), &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(toWide(it.peek().key), L"Path");
    EXPECT_EQ(toWide(it.peek().value), L"C:\\bin");
    EXPECT_EQ(env.getCount(), 1u);

    for (const wchar_t* t : {L"ab", L"a^", L"A_"})
        env[String(t)] = String(t);
    // Names are upper-cased: letters come before ^ and _.
    EXPECT_EQ(keys(env), (std::vector<std::wstring>{L"ab", L"a^", L"A_", L"Path"}));

    auto* p = env.find(String(L"pATh"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(toWide(p->value), L"C:\\bin");
    EXPECT_EQ(env.find(String(L"Pat")), nullptr);

    // operator[]: a missing name comes in with an empty value, a present one is left alone.
    EXPECT_TRUE(env[String(L"TEMP")].isEmpty());
    EXPECT_EQ(env.getCount(), 5u);
    EXPECT_EQ(toWide(env[String(L"PATH")]), L"C:\\bin");

    env.replace(String(L"PATH"), String(L"E:\\new"));
    EXPECT_EQ(env.getCount(), 5u);
    EXPECT_EQ(toWide(env.find(String(L"path"))->value), L"E:\\new");
    env.replace(String(L"windir"), String(L"C:\\Windows"));
    EXPECT_EQ(env.getCount(), 6u);

    // Two names the system reads as one are one variable: the later value replaces the earlier.
    env.replace(String(L"TRM_\u00c4"), String(L"upper"));
    env.replace(String(L"trm_\u00e4"), String(L"lower"));
    EXPECT_EQ(env.getCount(), 7u);
    EXPECT_EQ(toWide(env.find(String(L"TRM_\u00c4"))->value), L"lower");

    // A null name and an empty one are the same key.
    env.insert(String(), String(L"null"));
    env.insert(String(L""), String(L"empty"), &exists);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(env.erase(String(L"TEMP")));
    EXPECT_FALSE(env.erase(String(L"TEMP")));
    env.clear();
    EXPECT_EQ(env.getCount(), 0u);
}

// The system expects the block sorted by names upper-cased by its table: letters before [ \ ] ^ _ `, and
// letters beyond A-Z by their upper case.
TEST(ProcessTest, EnvironmentBlockIsInTheSystemsOrder)
{
    Process::Environment env;
    for (const wchar_t* name : {L"a^", L"A_B", L"ab", L"Z", L"[x", L"_y", L"`z", L"=C:", L"\u00c7y",
                                L"\u00e4x", L"\u042f", L"\u0431"})
        env.replace(String(name), String(L"1"));
    Process process(toString(argprinter));
    process.arg(L"block", 5).setEnv(env);
    const Report report = runCaptured(process);
    std::vector<std::wstring> ours;
    for (const std::wstring& name : report.block)
        if (env.find(String(name.c_str())) != nullptr)
            ours.push_back(name);
    EXPECT_EQ(ours, (std::vector<std::wstring>{L"=C:", L"ab", L"a^", L"A_B", L"Z", L"[x", L"_y", L"`z",
                                               L"\u00e4x", L"\u00c7y", L"\u0431", L"\u042f"}))
        << report.raw;
}

TEST(ProcessTest, GetEnvSplitsAtTheFirstEqualsSign)
{
    SetEnvironmentVariableW(L"TRMTEST_SPLIT", L"a=b=c");
    SetEnvironmentVariableW(L"=Q:", L"Q:\\trm work");
    SetEnvironmentVariableW(L"=R:", L"R:\\x=y");
    const Process::Environment env = Process::getEnv();
    const auto* entry = env.find(String(L"trmtest_split"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(toWide(entry->value), L"a=b=c");
    // Per-drive current folders keep their names and reach a child whose block is built from them.
    ASSERT_NE(env.find(String(L"=Q:")), nullptr);
    ASSERT_NE(env.find(String(L"=R:")), nullptr);
    EXPECT_EQ(toWide(env.find(String(L"=Q:"))->value), L"Q:\\trm work");
    EXPECT_EQ(toWide(env.find(String(L"=R:"))->value), L"R:\\x=y");
    EXPECT_EQ(env.find(String(L"")), nullptr);

    Process process(toString(argprinter));
    process.arg(L"getenv", 6).arg(L"=Q:", 3).arg(L"=R:", 3).arg(L"TRMTEST_SPLIT", 13);
    process.setEnv(env);
    const Report report = runCaptured(process);
    EXPECT_EQ(report.env, (std::map<std::wstring, std::wstring>{
                              {L"=Q:", L"Q:\\trm work"}, {L"=R:", L"R:\\x=y"}, {L"TRMTEST_SPLIT", L"a=b=c"}}))
        << report.raw;
    SetEnvironmentVariableW(L"TRMTEST_SPLIT", nullptr);
    SetEnvironmentVariableW(L"=Q:", nullptr);
    SetEnvironmentVariableW(L"=R:", nullptr);
}

TEST(ProcessTest, ExitCodesAndRestart)
{
    Process process(toString(argprinter));
    for (const wchar_t* code : {L"0", L"7", L"255", L"3000000000"})
    {
        process.arg(L"exit", 4).arg(String(code));
        std::uint32_t exitCode = 1;
        runCaptured(process, &exitCode);
        EXPECT_EQ(exitCode, static_cast<std::uint32_t>(std::wcstoul(code, nullptr, 10)));
        EXPECT_EQ(toWide(process.getCmdLine()),
                  argprinter.find(L' ') == std::wstring::npos ? argprinter : L"\"" + argprinter + L"\"");
        EXPECT_TRUE(process.getGate().isOpen());
    }
}

TEST(ProcessTest, MissingProgram)
{
    const String missing(L"C:\\no such folder\\missing.exe");
    Process process(missing);
    process.arg(L"http://user:secret@example.com/file.zip", 39);
    try
    {
        process.start();
        FAIL() << "started";
    }
    catch (const UnableToStartProcessException& e)
    {
        const std::wstring message = toWide(e.getMessage());
        const std::wstring expected = L"Unable to start process '\"C:\\no such folder\\missing.exe\" "
                                      L"http://***@example.com/file.zip' Error nr: ";
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        EXPECT_EQ(message.find(L"secret"), std::wstring::npos);
        EXPECT_TRUE(e.getErrorNr() == ERROR_PATH_NOT_FOUND || e.getErrorNr() == ERROR_FILE_NOT_FOUND)
            << e.getErrorNr();
    }
}

TEST(ProcessTest, CommandLineLimit)
{
    // The system takes 32,767 characters with the terminator.
    const std::wstring program =
        argprinter.find(L' ') == std::wstring::npos ? argprinter : L"\"" + argprinter + L"\"";
    for (std::size_t total : {32766u, 32767u, 40000u})
    {
        const std::wstring big(total - program.size() - 1, L'x');
        Process process(toString(argprinter));
        process.arg(big.data(), big.size());
        ASSERT_EQ(process.getCmdLine().getLength(), total);
        if (total < 32767)
        {
            const Report report = runCaptured(process);
            ASSERT_EQ(report.args.size(), 1u) << report.raw.substr(0, 200);
            EXPECT_EQ(report.args[0], big);
            continue;
        }
        try
        {
            process.start();
            FAIL() << "started with " << total;
        }
        catch (const UnableToStartProcessException& e)
        {
            EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(ERROR_FILENAME_EXCED_RANGE));
        }
    }

    // A batch file's limit counts the interpreter's part, which the message shows.
    Process batch(L"C:\\tools\\run.cmd");
    const std::wstring big(32740, L'x');
    batch.arg(big.data(), big.size());
    try
    {
        batch.start();
        FAIL() << "started";
    }
    catch (const UnableToStartProcessException& e)
    {
        wchar_t system[MAX_PATH];
        const UINT n = GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring expected = L"Unable to start process '" + std::wstring(system, n) +
                                      L"\\cmd.exe /D /E:ON /V:OFF /S /C \"C:\\tools\\run.cmd xxx";
        EXPECT_EQ(toWide(e.getMessage()).substr(0, expected.size()), expected);
    }
}

// The system has no long form of a working folder: a program starts in one of up to 258 characters; a
// longer one is refused with an error that names it, instead of a child started elsewhere.
TEST(ProcessTest, WorkingFolderBeyondTheSystemLimit)
{
    CorvaneTest::TestFolder folder;
    std::wstring made = folder.path();
    const auto deeper = [&made]
    {
        made += L"\\twenty letters long";
        CreateDirectoryW((L"\\\\?\\" + made).c_str(), nullptr);
    };
    while (made.size() + 20 <= 258)
        deeper();
    const std::wstring fits = made;
    deeper();
    const std::wstring tooLong = made;

    Process fitting(toString(argprinter));
    fitting.setCurrentDir(toString(fits + L"\\"));
    EXPECT_EQ(runCaptured(fitting).cwd.substr(0, fits.size()), fits);

    Process refused(toString(argprinter));
    refused.setCurrentDir(toString(tooLong));
    try
    {
        refused.start();
        FAIL() << "started";
    }
    catch (const UnableToStartProcessException& e)
    {
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(ERROR_FILENAME_EXCED_RANGE));
        EXPECT_NE(toWide(e.getMessage()).find(L"The working folder '" + tooLong + L"' is longer than"),
                  std::wstring::npos)
            << toWide(e.getMessage());
    }
    EXPECT_TRUE(refused.getGate().isOpen());
}

TEST(ProcessTest, DestructionWaitsForTheChild)
{
    CorvaneTest::TestFolder folder;
    const std::wstring name = folder / L"late.txt";
    {
        RefCntPtr<ISeqFileHandle> file = getFileService().openSeqFile(
            name.c_str(), WindowsFileService::fileOpenWrite, WindowsFileService::openCreate | shared);
        Process process(toString(argprinter));
        process.arg(L"sleep", 5).arg(L"300", 3).setStdOut(file);
        process.start();
    }
    RefCntPtr<ISeqFileHandle> back =
        getFileService().openSeqFile(name.c_str(), WindowsFileService::fileOpenRead, shared);
    EXPECT_NE(readAll(back).find("injob"), std::string::npos);
}
