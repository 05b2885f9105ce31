// A bus that accepts connections and never speaks, as a D-Bus daemon that stopped, or a
// socket nobody serves: an abstract socket listening that never answers (the kernel takes
// the connections). Its address goes into DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class SilentBus {
  public:
    SilentBus() {
        const QByteArray name =
            "ombrix-silent-bus-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path + 1, name.constData(), std::size_t(name.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&where), length) == 0 &&
            ::listen(fd_, 64) == 0)
            address_ = "unix:abstract=" + name;
    }
    ~SilentBus() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool listening() const { return !address_.isEmpty(); }
    QByteArray address() const { return address_; }

  private:
    int fd_ = -1;
    QByteArray address_;
};
