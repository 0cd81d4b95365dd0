#pragma once

// A loopback port that passes connections on to the service simulator while open, and refuses
// them while closed: the service as a program meets it when the network or the service is down
// (a connection attempt refused at once), and back again, with the simulator's accounts intact.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavra::e2e {

class ServiceGate {
public:
    // Listens on a free loopback port of its own, open, passing on to `target_port`.
    explicit ServiceGate(int target_port) : target_port_(target_port) { open(); }
    ~ServiceGate() { close(); }
    ServiceGate(const ServiceGate&) = delete;
    ServiceGate& operator=(const ServiceGate&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // Listens again on the same port.
    void open() {
        std::lock_guard lock(mutex_);
        if (listener_ >= 0) return;
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = loopback(port_);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            listener_ = -1;
            throw std::runtime_error("the service gate cannot listen");
        }
        port_ = ntohs(address.sin_port);
        stopping_ = false;
        acceptor_ = std::thread([this, fd = listener_] { accept_loop(fd); });
    }

    // Stops listening and cuts every connection passed on so far: new attempts are refused.
    void close() {
        std::thread acceptor;
        std::vector<std::thread> pumps;
        {
            std::lock_guard lock(mutex_);
            if (listener_ < 0) return;
            stopping_ = true;
            shutdown(listener_, SHUT_RDWR);
            for (const int fd : open_sockets_) shutdown(fd, SHUT_RDWR);
            acceptor = std::move(acceptor_);
        }
        acceptor.join();
        {
            std::lock_guard lock(mutex_);
            pumps = std::move(pumps_);
            pumps_.clear();
        }
        for (std::thread& pump : pumps) pump.join();
        std::lock_guard lock(mutex_);
        for (const int fd : open_sockets_) ::close(fd);
        open_sockets_.clear();
        ::close(listener_);
        listener_ = -1;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void accept_loop(int listener) {
        for (;;) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) return;
            const int upstream = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopback(target_port_);
            std::lock_guard lock(mutex_);
            if (stopping_ || connect(upstream, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                ::close(upstream);
                if (stopping_) return;
                continue;
            }
            open_sockets_.push_back(client);
            open_sockets_.push_back(upstream);
            pumps_.emplace_back([client, upstream] { pump(client, upstream); });
        }
    }

    // Copies both ways until either side ends; the sockets are closed by `close`.
    static void pump(int a, int b) {
        char buffer[16384];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) return;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].revents == 0) continue;
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    shutdown(fds[1 - i].fd, SHUT_WR);
                    return;
                }
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t wrote = write(fds[1 - i].fd, buffer + sent, static_cast<std::size_t>(got - sent));
                    if (wrote <= 0) return;
                    sent += wrote;
                }
            }
        }
    }

    const int target_port_;
    int port_ = 0;
    std::mutex mutex_;
    int listener_ = -1;
    bool stopping_ = false;
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
    std::vector<int> open_sockets_;
};

}  // namespace tavra::e2e
