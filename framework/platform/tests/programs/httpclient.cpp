// Test helper: drives HTTP streams of the file service from its arguments, one action each, in order, and
// prints one line per result on standard output. The first error prints "error <type>|<message>" and
// "elapsed <ms>" (time since the failing action began) and ends the program with exit code 1.
//   open:<url>                    opens a stream through the file service (the current one is released)
//   direct:<url>                  makes a WinHttpStream for the URL itself (any scheme), "http://" defaults
//   defproxy:<scheme>:<host>:<port> / deftimeout:<scheme>:<ms>   set the "http:" or "https:" defaults
//   nostatus  noredirect  cookies  timeout:<ms>  header:<name>:<value>  method:<m>  write:<text>
//   proxy:<host>:<port>  agent:<text>  start  disconnect  close
//   status  peek:<n>  read:<n>  body  md5  rawheaders  get:<name>  enum  opened
//   trustca:<file>                adds a DER certificate to the current user's trusted roots
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/Exception.h"
#include "framework/core/TypeName.h"
#include "framework/platform/IHTTPStream.h"
#include "framework/platform/Md5.h"
#include "framework/platform/WinHttpStream.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

// Each UTF-16 unit outside ASCII becomes one "?", so a character stored as a surrogate pair gives
// two. Used for echoing actions, where the exact text does not matter.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Unlike the overload for std::wstring this one loses nothing: the text comes out as UTF-8. Null
// data is replaced by an empty literal before the std::string is built.
std::string narrow(const String& text)
{
    const StringCore<char> utf8 = text.getUtf8();
    return std::string(utf8.getData() ? utf8.getData() : "", utf8.getLength());
}

// Bytes as text: printable ASCII as is, the rest as \xNN (CR and LF as \r and \n).
std::string shown(const char* data, std::size_t size)
{
    // The backslash is escaped too, so an escape in the output cannot be confused with the same
    // characters in the data. The bytes 41 0D 5C E9 come out as A\r\\\xE9.
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
    {
        // Without the unsigned type, bytes from 0x80 up could be negative and would be printed
        // with sign extension, not as two hex digits.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string shown(ConstStringT<char> text)
{
    return shown(text.getData(), text.getLength());
}

void say(const std::string& line)
{
    // The flush after each line lets a reader on a pipe see a result while the next action is
    // still running or blocked.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Splits "a:b" at the first colon.
std::pair<std::wstring, std::wstring> split(const std::wstring& text)
{
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos)
        return {text, L""};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Keeps the low byte of each unit, so U+00E9 becomes the single byte E9 and not its UTF-8 form.
// This lets a test put bytes from 80 to FF into headers, methods and bodies from the command line;
// units above FF lose their high byte.
std::string narrowBytes(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

IHTTPStream& defaultsOf(const std::wstring& scheme)
{
    // One handle for each scheme, opened on first use and kept until the process ends. The
    // returned reference stays usable because these statics hold the object.
    static RefCntPtr<ISeqFileHandle> http, https;
    // Every scheme other than exactly "https" selects the "http:" defaults.
    RefCntPtr<ISeqFileHandle>& slot = scheme == L"https" ? https : http;
    if (!slot)
        slot = getFileService().openSeqFile(scheme == L"https" ? L"https:" : L"http:", 1, 0);
    return slot->getIfc<IHTTPStream>();
}

// Looks up a function and returns it with the wanted pointer type, or null when the module or the
// name is not found. The caller has to check before calling.
template <class Fn> Fn procAddress(HMODULE module, const char* name)
{
    FARPROC address = module != nullptr ? GetProcAddress(module, name) : nullptr;
    Fn fn = nullptr;
    // Copies the pointer's bytes, which avoids a cast between unrelated function pointer types.
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

// Each failure is raised as std::runtime_error, so it ends the program through the "error std|"
// branch in wmain.
void trustCertificate(const std::wstring& file)
{
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open certificate file");
    std::vector<unsigned char> der(GetFileSize(h, nullptr));
    // The count really read, not the buffer size, is what later goes to the store as the
    // certificate's length.
    DWORD got = 0;
    ReadFile(h, der.data(), static_cast<DWORD>(der.size()), &got, nullptr);
    CloseHandle(h);
    // crypt32 is loaded here so that the test programs need no extra link library.
    HMODULE crypt = LoadLibraryW(L"crypt32.dll");
    // decltype takes only the type from the header and does not evaluate the name, so no import of
    // the function is needed.
    auto open = procAddress<decltype(&CertOpenStore)>(crypt, "CertOpenStore");
    auto add =
        procAddress<decltype(&CertAddEncodedCertificateToStore)>(crypt, "CertAddEncodedCertificateToStore");
    auto close = procAddress<decltype(&CertCloseStore)>(crypt, "CertCloseStore");
    if (open == nullptr || add == nullptr || close == nullptr)
        throw std::runtime_error("crypt32 is missing");
    HCERTSTORE store = open(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr)
        throw std::runtime_error("cannot open the root store");
    // Replacing an existing entry lets the same certificate be added again in a repeated run.
    const BOOL added =
        add(store, X509_ASN_ENCODING, der.data(), got, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // Closed before the result is checked, so the store handle is released on failure as well.
    close(store, 0);
    if (!added)
        throw std::runtime_error("cannot add the certificate");
    say("trusted");
}

// Receives the headers for the "enum" action and prints each as it arrives, keeping nothing after
// the call.
class Printer final : public IHTTPStream::IHeaderVisitor
{
public:
    bool onHeader(ConstStringT<char> name, ConstStringT<char> value) override
    {
        say("enum " + shown(name) + "=" + shown(value));
        return false;
    }
};

} // namespace

// One flat list of the options a test can give, read in order.
// NOLINTNEXTLINE(readability-function-size)
int wmain(int argc, wchar_t** argv)
{
    // The single stream that the actions share. "open" and "direct" replace it and "close" empties
    // it, so actions that work on a stream must come after one of the first two. The default
    // settings and "trustca" do not use it.
    RefCntPtr<ISeqFileHandle> stream;
    // Captures the variable by reference and asks for the interface at each call, so it follows
    // whatever stream is current.
    auto http = [&]() -> IHTTPStream& { return stream->getIfc<IHTTPStream>(); };
    for (int i = 1; i < argc; ++i)
    {
        const auto [verb, rest] = split(argv[i]);
        const DWORD began = GetTickCount();
        try
        {
            if (verb == L"open")
            {
                // Drops the old stream before the new one is opened, so this program does not hold
                // both at once.
                stream.release();
                stream = getFileService().openSeqFile(rest.c_str(), 1, 0);
            }
            else if (verb == L"direct")
            {
                stream.release();
                // Constructing the stream here bypasses the file service's own choice by name,
                // which is why any scheme can be tried.
                stream = RefCntPtr<ISeqFileHandle>(
                    new WinHttpStream(String(rest.c_str()), getFileService().getHttpDefaults(false)));
            }
            else if (verb == L"defproxy")
            {
                // Together with the split at the top of the loop this takes the argument apart in
                // three steps: "defproxy:https:localhost:8080" leaves "https:localhost:8080", then
                // "localhost:8080", then the port 8080. A port that is not a number makes
                // std::stoul throw, which ends the program in the std::exception branch.
                const auto [scheme, hostPort] = split(rest);
                const auto [host, port] = split(hostPort);
                defaultsOf(scheme).setProxy(String(host.c_str()),
                                            static_cast<std::uint32_t>(std::stoul(port)));
            }
            else if (verb == L"deftimeout")
            {
                const auto [scheme, ms] = split(rest);
                defaultsOf(scheme).setTimeout(std::stoi(ms));
            }
            else if (verb == L"nostatus")
            {
                http().noStatusCheck();
            }
            else if (verb == L"noredirect")
            {
                http().noRedirect();
            }
            else if (verb == L"cookies")
            {
                http().setCookies(true);
            }
            else if (verb == L"timeout")
            {
                http().setTimeout(std::stoi(rest));
            }
            else if (verb == L"header")
            {
                const auto [name, value] = split(rest);
                // Named strings, because the views passed below are built from their data pointers
                // and need them alive during the call. The value may contain colons, since only
                // the first one separates it from the name.
                const std::string n = narrowBytes(name), v = narrowBytes(value);
                http().setHeader(ConstStringT<char>(n.data(), n.size()),
                                 ConstStringT<char>(v.data(), v.size()));
            }
            else if (verb == L"method")
            {
                const std::string m = narrowBytes(rest);
                http().setMethod(ConstStringT<char>(m.data(), m.size()));
            }
            else if (verb == L"write")
            {
                const std::string text = narrowBytes(rest);
                // Prints the count that write returned, so a partial write is visible to the test.
                say("wrote " + std::to_string(stream->write(text.data(), text.size())));
            }
            else if (verb == L"proxy")
            {
                const auto [host, port] = split(rest);
                http().setProxy(String(host.c_str()), static_cast<std::uint32_t>(std::stoul(port)));
            }
            else if (verb == L"agent")
            {
                http().setUserAgent(String(rest.c_str()));
            }
            else if (verb == L"start")
            {
                http().startRequest();
                // Reached only when startRequest returned without an exception.
                say("started");
            }
            else if (verb == L"disconnect")
            {
                http().disconnect();
            }
            else if (verb == L"close")
            {
                // Released first, so "closed" is printed after this program has given up its
                // reference.
                stream.release();
                say("closed");
            }
            else if (verb == L"status")
            {
                say("status " + std::to_string(http().getStatusCode()));
            }
            else if (verb == L"opened")
            {
                say(std::string("opened ") + (http().isOpened() ? "yes" : "no"));
            }
            else if (verb == L"peek" || verb == L"read")
            {
                // The extra byte keeps the vector from being empty for "read:0"; the size passed
                // on is reduced by one again, so exactly the requested number is asked for.
                std::vector<char> buffer(std::stoul(rest) + 1);
                const std::size_t n = verb == L"peek" ? stream->peek(buffer.data(), buffer.size() - 1)
                                                      : stream->read(buffer.data(), buffer.size() - 1);
                say(narrow(verb) + " " + std::to_string(n) + " " + shown(buffer.data(), n));
            }
            else if (verb == L"body" || verb == L"md5")
            {
                // Both actions drain the stream in the same loop. "body" collects the text in
                // memory, while "md5" keeps only the running digest and the size, which suits
                // replies too large to print.
                std::vector<char> buffer(1 << 16);
                std::string body;
                Md5Context md5;
                md5Init(md5);
                unsigned long long total = 0;
                // A read may return less than the 64 KB asked for; only 0 ends the loop.
                while (std::size_t n = stream->read(buffer.data(), buffer.size()))
                {
                    total += n;
                    if (verb == L"body")
                        body.append(buffer.data(), n);
                    else
                        md5Update(md5, buffer.data(), n);
                }
                if (verb == L"body")
                {
                    say("body " + shown(body.data(), body.size()));
                }
                else
                {
                    unsigned char digest[16];
                    md5Final(md5, digest);
                    say("size " + std::to_string(total));
                    say("md5 " + md5DigestToHex(digest));
                }
            }
            else if (verb == L"rawheaders")
            {
                // Kept in a local so that the view taken from it on the next line has its text.
                const StringCore<char> raw = http().getReplyHeaders();
                say("raw " + shown(raw.getConstStr()));
            }
            else if (verb == L"get")
            {
                const std::string name = narrowBytes(rest);
                say("get " + name + "=" +
                    shown(http().getHeader(ConstStringT<char>(name.data(), name.size()))));
            }
            else if (verb == L"enum")
            {
                Printer printer;
                http().enumHeaders(printer);
            }
            else if (verb == L"trustca")
            {
                trustCertificate(rest);
            }
            else
            {
                // Exit code 2 separates a mistyped action from a failed one, which gives 1.
                // Actions before it have already run.
                say("unknown action " + narrow(std::wstring(argv[i])));
                return 2;
            }
        }
        catch (const Exception& error)
        {
            // typeid on the reference gives the class really thrown, not the base named in the
            // catch, so tests can check the exact type.
            say("error " + _intr::readableTypeName(typeid(error)) + "|" + narrow(error.getMessage()));
            // The unsigned subtraction stays right when the tick counter wraps around between the
            // two readings.
            say("elapsed " + std::to_string(GetTickCount() - began));
            return 1;
        }
        catch (const std::exception& error)
        {
            // Reached for bad numbers from std::stoi and std::stoul and for the errors of
            // trustCertificate; no elapsed time is printed here.
            say(std::string("error std|") + error.what());
            return 1;
        }
    }
    // Released before "done" is printed, so that line also tells that letting go of the last
    // stream has finished.
    stream.release();
    say("done");
    return 0;
}
