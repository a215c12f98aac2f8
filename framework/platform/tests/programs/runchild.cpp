// Test helper: starts "<program> <arguments...>" through Process with its own standard output as the
// child's and the other two streams left to Process; then prints "stdin missing" or "stdin present" (its
// own standard input after the run) and exits with the child's exit code. A failure prints "runchild
// error: <message>" and exits with 99. With "--again" first, it starts the program again and again, with
// the parent's streams, until it is ended.
#include <windows.h>

#include <cwchar>
#include <string>

#include "framework/core/String.h"
#include "framework/platform/Process.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

void say(const std::string& text)
{
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 98;
    std::uint32_t code = 0;
    try
    {
        if (wcscmp(argv[1], L"--again") == 0 && argc > 2)
        {
            for (;;)
            {
                Process child{String(argv[2])};
                for (int i = 3; i < argc; ++i)
                    child.arg(String(argv[i]));
                child.start();
                child.wait();
            }
        }
        Process child{String(argv[1])};
        for (int i = 2; i < argc; ++i)
            child.arg(String(argv[i]));
        child.setStdOut(getFileService().openStdFile(1));
        child.start();
        code = child.wait();
    }
    catch (const std::exception& e)
    {
        say(std::string("runchild error: ") + e.what() + "\r\n");
        return 99;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    say(input == nullptr || input == INVALID_HANDLE_VALUE ? "stdin missing\r\n" : "stdin present\r\n");
    return static_cast<int>(code);
}
