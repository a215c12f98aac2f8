// Test helper: console text through the core's TextConsole alone (no platform call of its own, so the file
// service must register itself). Says "ready" on standard error, echoes each input line as "got <line>",
// then prints "bye".
#include <string>

#include "framework/core/TextConsole.h"

int wmain()
{
    Corvane::TextConsole console;
    console.getError()() << "ready";
    while (console.getInput().readLine())
    {
        const auto line = console.getInput()[1].text();
        const std::string echo = "got " + std::string(line.getData() ? line.getData() : "", line.getLength());
        console.getOutput()() << echo.c_str();
    }
    console.getOutput()() << "bye";
    return 0;
}
