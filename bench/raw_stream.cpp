/*
 * Times one plain TCP stream of `bytes` through a DelayLine proxy. Listen opens a loopback
 * listener on a port the kernel picks. A thread running Send accepts one connection, writes the
 * bytes in 1 MiB blocks and closes it. Meanwhile the calling thread connects to the proxy's port
 * and counts bytes until the stream ends. The measured time counts only when exactly `bytes`
 * arrived.
 */
#include "bench/raw_stream.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// A listening socket on a free port of 127.0.0.1; -1 when none.
int Listen(quint16& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays 0 from the {} initialisation, so bind lets the kernel choose a free port, and
    // getsockname reads it back into address.
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// Sends `bytes` to the first connection, then ends it.
void Send(int listening, qint64 bytes) {
    const int fd = accept(listening, nullptr, nullptr);
    const std::vector<char> block(1 << 20, 'x');
    for (qint64 left = bytes; fd >= 0 && left > 0;) {
        // write may take less than asked, so only what it reports is subtracted; 2.5 MiB goes as 1
        // MiB, 1 MiB, 0.5 MiB.
        const ssize_t sent = write(fd, block.data(), std::min<qint64>(left, block.size()));
        if (sent <= 0)
            break;
        left -= sent;
    }
    if (fd >= 0)
        close(fd);
}

// Reads from the proxy until the stream ends; how many bytes came.
qint64 Receive(quint16 port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    qint64 received = 0;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::vector<char> block(1 << 20);
        // read gives 0 when the sender closes and -1 on error; either ends the loop.
        for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;)
            received += got;
    }
    if (fd >= 0)
        close(fd);
    return received;
}

} // namespace

double RawStreamSeconds(const LineShape& shape, qint64 bytes) {
    quint16 port = 0;
    const int listening = Listen(port);
    if (listening < 0)
        return -1;
    // The proxy gets the listener's port, and Receive connects to line.port(), so every byte goes
    // through it.
    const DelayLine line(port, shape);
    std::thread sender(Send, listening, bytes);
    QElapsedTimer clock;
    // Started before Receive connects, so the connection's setup is inside the measured time.
    clock.start();
    const qint64 received = Receive(line.port());
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // Joined before closing the socket its accept uses.
    sender.join();
    close(listening);
    return received == bytes ? seconds : -1;
}
