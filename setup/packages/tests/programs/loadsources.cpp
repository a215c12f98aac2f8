// Test program: loads the remote repository from a source list (argument 1; option -b also loads beta
// folders) and prints one line per package: name, version, source and application name, separated by
// '|'. The log goes to standard error. Exit code 0, or 3 with "error <message>" when the load raises.
#include <windows.h>

#include <string>

#include "framework/core/Exception.h"
#include "framework/platform/App.h"
#include "framework/platform/CmdLineIterator.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/Repository_t.h"

namespace
{

void out(const Corvane::String& line)
{
    const Corvane::StringCore<char> utf8 = Corvane::String(line + L"\r\n").getUtf8();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.getData(), static_cast<DWORD>(utf8.getLength()), &written,
              nullptr);
}

class LoadSourcesApp : public Corvane::App
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        using namespace Corvane;
        bool beta = false;
        String list;
        CmdLineIterator it(items, 1);
        while (it.hasItems())
        {
            const CmdLineItem item = it.peek();
            if (item.kind == CmdLineItem::shortOption && item.text.getLength() == 1 && item.text[0] == L'b')
                beta = true;
            else if (item.kind == CmdLineItem::plainText)
                list = String(item.text);
            it.next();
        }
        try
        {
            TrmSetup::Repository_t repo;
            repo.loadFromSourcelist(
                getFileService().openSeqFile(list.getConstStr(), WindowsFileService::fileOpenRead, 0), beta,
                String(L"packages.inf"));
            for (auto p = repo.packages.getFwIter(); p.hasItems();)
            {
                const auto& entry = p.getNext();
                out(String(entry.key.name + L'|' + entry.key.version + L'|' + repo.getSource(entry.key) +
                           L'|' + entry.value.appName));
            }
        }
        catch (const Exception& e)
        {
            out(String(L"error " + e.getMessage()));
            return 3;
        }
        return 0;
    }
};

LoadSourcesApp theApp;

} // namespace
