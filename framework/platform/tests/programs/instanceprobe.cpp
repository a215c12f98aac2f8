// Test program for single instances:
//   instanceprobe create NAME             becomes the instance and serves requests until "quit": a reply is
//                                         "re:" and the request; "toolarge" answers with a size beyond the
//                                         requester's capacity
//   instanceprobe request NAME TEXT [CAPACITY]   sends TEXT and prints the reply
// Prints "created <pid>" or the reply on standard output, an error as "!<message>" (exit code 1).
#include <windows.h>

#include <cstring>
#include <string>

#include "framework/core/Exception.h"
#include "framework/platform/ProgInstance.h"

namespace
{

void out(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char>(*text);
    return result;
}

int serve(Corvane::ProgInstance& instance)
{
    instance.create();
    out("created " + std::to_string(GetCurrentProcessId()) + "\n");
    for (;;)
    {
        const char* data = static_cast<const char*>(instance.waitForRequest(-1));
        if (data == nullptr)
            continue;
        const std::string text(data, instance.requestSize());
        if (text == "toolarge")
        {
            instance.sendReply(instance.replyCapacity() + 1);
            continue;
        }
        const std::string reply = "re:" + text;
        instance.sendReply(reply.data(), static_cast<std::uint32_t>(reply.size()));
        if (text == "quit")
            return 0;
    }
}

int ask(Corvane::ProgInstance& instance, const std::string& text, std::uint32_t capacity)
{
    instance.open();
    std::string reply(capacity, '\0');
    const std::uint32_t size =
        instance.request(text.data(), static_cast<std::uint32_t>(text.size()), reply.data(), capacity, 60000);
    out(reply.substr(0, size) + "\n");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    try
    {
        Corvane::ProgInstance instance{Corvane::String(argv[2])};
        if (std::wcscmp(argv[1], L"create") == 0)
            return serve(instance);
        if (std::wcscmp(argv[1], L"request") == 0 && argc > 3)
            return ask(instance, narrow(argv[3]),
                       argc > 4 ? static_cast<std::uint32_t>(std::wcstoul(argv[4], nullptr, 10))
                                : Corvane::ProgInstance::defaultReplyCapacity);
        return 2;
    }
    catch (const Corvane::Exception& e)
    {
        const Corvane::StringCore<char> text = e.getMessage().getUtf8();
        out("!" + std::string(text.getData(), text.getLength()) + "\n");
        return 1;
    }
}
