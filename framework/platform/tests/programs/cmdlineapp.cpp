// Test program: reads its command line through CmdLineIterator and prints what it finds, one line each,
// after the inherit flags of its standard handles and its program path. Option T takes a value.
#include <windows.h>

#include <string>

#include "framework/core/Exception.h"
#include "framework/platform/App.h"
#include "framework/platform/CmdLineIterator.h"

namespace
{

// Converts one line to UTF-8 and writes it straight to the standard handle with no buffering of
// its own, so the lines appear in call order. A line, its newline included, has to fit in 4096
// bytes of UTF-8.
void out(const std::wstring& line)
{
    const std::wstring text = line + L"\n";
    char buffer[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer,
                                      sizeof buffer, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, static_cast<DWORD>(n), &written, nullptr);
}

// Copies the characters out, so the result does not depend on the source. A null data pointer is
// replaced by an empty literal because std::wstring must not be built from null.
std::wstring view(Corvane::ConstStringT<wchar_t> text)
{
    return std::wstring(text.getData() != nullptr ? text.getData() : L"", text.getLength());
}

int inheritFlag(DWORD which)
{
    // Starts at 0, so a handle that cannot be queried is reported as not inheritable.
    DWORD flags = 0;
    GetHandleInformation(GetStdHandle(which), &flags);
    return (flags & HANDLE_FLAG_INHERIT) != 0 ? 1 : 0;
}

// Registered first: reached through the forwarding of the current application's beforeStart/afterStart.
class EarlierApp : public Corvane::App
{
public:
    // 99 is a result CmdLineApp::start does not give (it returns 0 or 3), so the two starts can be
    // told apart.
    std::int32_t start(Corvane::CmdLineItems) override { return 99; }
    void beforeStart() override { out(L"earlier before"); }
    void afterStart() override { out(L"earlier after"); }
};

class CmdLineApp : public Corvane::App
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        out(L"inherit " + std::to_wstring(inheritFlag(STD_INPUT_HANDLE)) + L" " +
            std::to_wstring(inheritFlag(STD_OUTPUT_HANDLE)) + L" " +
            std::to_wstring(inheritFlag(STD_ERROR_HANDLE)));
        out(L"path " + view(getProgramPath()));
        // Begins at index 1 because item 0 is the program itself.
        Corvane::CmdLineIterator it(items, 1);
        try
        {
            while (it.hasItems())
            {
                const Corvane::CmdLineItem item = it.peek();
                switch (item.kind)
                {
                case Corvane::CmdLineItem::shortOption:
                    if (view(item.text) == L"T")
                    {
                        // Steps over the T first, so that peekText looks at what follows the
                        // option and not at the option.
                        it.next();
                        out(L"short T value " + view(it.peekText()));
                    }
                    else
                    {
                        out(L"short " + view(item.text));
                        it.next();
                    }
                    break;
                case Corvane::CmdLineItem::longOption:
                    out(L"long [" + view(item.text) + L"]");
                    it.next();
                    break;
                case Corvane::CmdLineItem::plainText:
                    out(L"plain [" + view(item.text) + L"]");
                    it.next();
                    break;
                }
            }
        }
        catch (const Corvane::Exception& e)
        {
            // Held in a local because the view built on the next line is made from its data
            // pointer.
            const Corvane::String message = e.getMessage();
            // Lines printed before the error stay in the output, so a test sees how far the
            // iteration got; 3 marks this ending.
            out(L"error " + view(Corvane::ConstStringT<wchar_t>(message.getData(), message.getLength())));
            return 3;
        }
        return 0;
    }
};

// Objects of one source file are constructed in the order of their definitions, so this one exists
// before theApp. Swapping the two would reverse the registration that the test relies on.
EarlierApp earlierApp;
CmdLineApp theApp;

} // namespace
