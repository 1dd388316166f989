#include "tests/window/loopback_server.hpp"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrelle::testing {

int listen_on_loopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    // The port stays 0 here, so the system picks a free one, and getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close() may change errno, so the cause is kept first.
        const int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "bind/listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string read_head(int connection)
{
    std::string head;
    std::array<char, 4096> buffer{};
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            break;
        }
        head.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Without a blank line find gives npos, and substr then returns all that arrived, an empty
    // string if nothing did.
    return head.substr(0, head.find("\r\n\r\n"));
}

LoopbackServer::LoopbackServer(std::string_view reply)
    : reply_(reply)
    , listener_(listen_on_loopback(port_))
    , thread_([this] { serve(); })
{
}

LoopbackServer::~LoopbackServer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::vector<std::string> LoopbackServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return received_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LoopbackServer::serve()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit brings the loop back to stopping_ when nobody connects; otherwise the
        // destructor's join could wait for ever.
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::string head = read_head(connection);
        {
            // Stored before the reply goes out, so a client that has its answer finds its request
            // in requests().
            const std::lock_guard lock(mutex_);
            requests_.push_back(std::move(head));
        }
        received_.notify_all();
        static_cast<void>(::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL));
        ::close(connection);
    }
}

int closed_loopback_port()
{
    int port = 0;
    ::close(listen_on_loopback(port));
    return port;
}

} // namespace tavrelle::testing
