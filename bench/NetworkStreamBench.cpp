// 1 GB over loopback TCP read in 64 KiB pieces: through WindowsNetStream against a plain recv loop on a
// blocking socket, in the same run, alternating, best of several rounds. A plain sender thread feeds both.
// With the argument "stream" or "plain" only that reader runs (for timing whole runs from outside).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "bench/BenchTimer.h"
#include "framework/platform/WindowsNetService.h"
#include "framework/platform/WindowsNetStream.h"

using namespace Corvane;

namespace
{

// Measures how much WindowsNetStream adds to reading a socket, with a bare recv loop as the base.
// timeRound opens a loopback listener, starts sendAll on a second thread, accepts its connection
// and times the reader it was given. The sender closes its socket after the last byte, and that
// end of stream is what stops either reader. Each reader takes over the accepted socket and
// returns the number of bytes it saw, which is checked against the total.
const int rounds = 3;
const std::size_t total = std::size_t(1) << 30;
const std::size_t piece = std::size_t{64} * 1024;

struct Sender
{
    // In network byte order, just as getsockname delivered it, so it goes into sin_port without
    // htons.
    u_short port;
};

// Thread body. The parameter points to a Sender on timeRound's stack, which stays valid because
// timeRound waits for this thread before it returns.
DWORD WINAPI sendAll(void* parameter)
{
    const Sender& sender = *static_cast<Sender*>(parameter);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = sender.port;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
    {
        std::printf("connect failed: %d\n", WSAGetLastError());
        closesocket(s);
        return 1;
    }
    std::vector<char> block(piece);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 13);
    // send may accept fewer bytes than offered, so progress follows its return value. With full
    // sends, 16384 blocks make up the 1 GB.
    for (std::size_t sent = 0; sent < total;)
    {
        const int n = send(s, block.data(), static_cast<int>(block.size()), 0);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    closesocket(s);
    return 0;
}

// Accepts the sender's connection on a fresh loopback port and hands the socket to the reader.
template <class Reader> double timeRound(Reader reader)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {};
    // The port stays zero from the initializer, which asks the system for a free one. That is why
    // getsockname has to be called after bind to learn which it was.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 1) != 0)
    {
        std::fprintf(stderr, "cannot listen on a loopback port: %d\n", WSAGetLastError());
        std::exit(1);
    }
    int length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    Sender sender{local.sin_port};
    // Started only after listen has succeeded, so the connection can be queued even if the thread
    // connects before accept is called.
    HANDLE thread = CreateThread(nullptr, 0, &sendAll, &sender, 0, nullptr);
    SOCKET accepted = accept(listener, nullptr, nullptr);
    // One connection is all a round needs; closing the listener does not affect the accepted
    // socket.
    closesocket(listener);
    // Connection set-up is left out of the time. The sender may already have filled the socket
    // buffers by now, which applies equally to both readers.
    const double start = BenchTimer::now();
    const std::size_t received = reader(accepted);
    const double seconds = BenchTimer::now() - start;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // A reader that stopped early would look fast, so a difference in the byte count is reported
    // beside the time.
    if (received != total)
        std::printf("received %zu of %zu bytes\n", received, total);
    return seconds;
}

std::size_t readStream(SOCKET socket)
{
    WindowsNetStream stream(socket, -1); // owns and closes the socket
    std::vector<char> buffer(piece);
    std::size_t received = 0;
    // A read of 0 bytes marks the end of the stream and ends the loop.
    while (std::size_t n = stream.read(buffer.data(), buffer.size()))
        received += n;
    return received;
}

std::size_t readPlain(SOCKET socket)
{
    std::vector<char> buffer(piece);
    std::size_t received = 0;
    for (;;)
    {
        const int n = recv(socket, buffer.data(), static_cast<int>(buffer.size()), 0);
        // Zero means that the sender closed the connection and a negative value means an error.
        // Both end the loop, and a loss shows up in the returned count.
        if (n <= 0)
            break;
        received += static_cast<std::size_t>(n);
    }
    closesocket(socket);
    return received;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    WindowsNetService::getInstance(); // starts the socket library
    const bool streamOnly = argc > 1 && std::wcscmp(argv[1], L"stream") == 0;
    const bool plainOnly = argc > 1 && std::wcscmp(argv[1], L"plain") == 0;
    if (streamOnly || plainOnly)
    {
        const double t = plainOnly ? timeRound(readPlain) : timeRound(readStream);
        std::printf("%s: %.1f ms\n", plainOnly ? "plain recv" : "WindowsNetStream", t * 1000);
        return 0;
    }
    const auto [stream, plain] = BenchTimer::bestOfAlternating(
        rounds, [&] { return timeRound(readStream); }, [&] { return timeRound(readPlain); });
    // Speeds use 10^6 bytes per MB, so 1 GB in 0.5 s prints as 2147 MB/s. The ratio is plain time
    // over stream time: above 1 means WindowsNetStream was faster.
    std::printf("1 GB in 64 KiB reads, best of %d: WindowsNetStream %.1f ms (%.0f MB/s), plain recv %.1f ms "
                "(%.0f MB/s), speed ratio %.2f\n",
                rounds, stream * 1000, total / stream / 1e6, plain * 1000, total / plain / 1e6,
                plain / stream);
    return 0;
}
