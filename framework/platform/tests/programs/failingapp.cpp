// Test program whose start raises, chosen by its first argument:
//   framework | std | other | onexception | exitcode
#include <stdexcept>
#include <string>

#include "framework/core/ErrorMessageException.h"
#include "framework/platform/App.h"

namespace
{

std::wstring arg(Corvane::CmdLineItems items, std::size_t i)
{
    // A missing argument becomes an empty string, so running without a mode takes the framework
    // exception at the end of start.
    if (i >= items.getCount())
        return std::wstring();
    const Corvane::ConstStringT<wchar_t>& item = items.getData()[i];
    return std::wstring(item.getData(), item.getLength());
}

// The mode read in start decides which stage fails: start itself, then the exception handler, then
// the query for the exit code.
class FailingApp : public Corvane::App
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        // Stored before anything is thrown, because onException and getExitCodeOnException read it
        // later.
        mode = arg(items, 1);
        if (mode == L"std")
            throw std::runtime_error("standard failure");
        // An int derives from no exception class, so handlers for exception types do not catch it.
        if (mode == L"other")
            throw 42;
        throw Corvane::ErrorMessageException(CORVANE_LOC("FailingApp::start"),
                                             Corvane::String(L"Broken on purpose"));
    }

    void onException(const Corvane::Exception& exception) override
    {
        if (mode == L"onexception")
            throw Corvane::ErrorMessageException(CORVANE_LOC("FailingApp::onException"),
                                                 Corvane::String(L"The handler failed too"));
        App::onException(exception);
    }

    std::int32_t getExitCodeOnException() override
    {
        // The count moves only in mode "exitcode": the first query throws, later ones return 7.
        if (mode == L"exitcode" && ++asked == 1)
            throw std::runtime_error("no exit code yet");
        return mode == L"exitcode" ? 7 : App::getExitCodeOnException();
    }

private:
    std::wstring mode;
    int asked = 0;
};

FailingApp theApp;

} // namespace
