// The program as the desktop tests run it, inside a network namespace whose only device is loopback
// and to which every address is routed (scripts/with-loopback-only.sh): whatever the session sends
// towards another machine goes out on loopback and no further, where a packet socket of the test's
// own sees it; a name it looks up, as a query to a resolver beyond loopback.

// GoogleTest and the simulator first: Xlib defines macros (None, Bool, Status) that their headers
// would trip over.
#include <gtest/gtest.h>

#include "support/simulator/service_simulator.hpp"

#include "support/session/session_support.hpp"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

namespace {

using namespace tavra::desktop_session;

constexpr const char* kProgram = TAVRA_SIMULATED_PROGRAM_PATH;

// Whether loopback is the only network device this process can use.
bool only_loopback_here() {
    const std::unique_ptr<struct if_nameindex, decltype(&if_freenameindex)> devices(if_nameindex(), &if_freenameindex);
    if (!devices) return false;
    int count = 0;
    for (const struct if_nameindex* device = devices.get(); device->if_index != 0; ++device) {
        if (std::string_view(device->if_name) != "lo") return false;
        ++count;
    }
    return count == 1;
}

std::uint16_t port_at(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

// The name a DNS query (its header at `message`) asks for; empty when it is not one.
std::string queried_name(const unsigned char* message, std::size_t size) {
    std::string name;
    for (std::size_t at = 12; at < size && message[at] != 0; at += message[at] + 1U) {
        if (message[at] > 63 || at + 1 + message[at] > size) return "";
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(message + at + 1), message[at]);
    }
    return name;
}

// One attempt to reach another machine as a line ("tcp 192.0.2.7:443", "udp 10.0.0.53:53 asking for
// example.org"); nothing for what the machine's own stack sends back to such an attempt (a TCP
// reset, an ICMP error) or for the later segments of a connection whose opening was recorded.
std::optional<std::string> attempt(std::uint16_t protocol, const unsigned char* packet, std::size_t size) {
    if (protocol != ETH_P_IP && protocol != ETH_P_IPV6) return "protocol " + std::to_string(protocol);
    const bool v4 = protocol == ETH_P_IP;
    const std::size_t header = v4 ? (packet[0] & 0x0fU) * 4U : 40U;
    if (size < header) return "a cut packet";
    const int transport = v4 ? packet[9] : packet[6];
    std::array<char, INET6_ADDRSTRLEN> address{};
    inet_ntop(v4 ? AF_INET : AF_INET6, packet + (v4 ? 16 : 24), address.data(), address.size());
    const std::string host = v4 ? std::string(address.data()) : "[" + std::string(address.data()) + "]";
    const unsigned char* payload = packet + header;
    const std::size_t left = size - header;
    if (transport == IPPROTO_TCP && left >= 14) {
        constexpr unsigned kSyn = 0x02;
        constexpr unsigned kAck = 0x10;
        if ((payload[13] & (kSyn | kAck)) != kSyn) return std::nullopt;
        return "tcp " + host + ":" + std::to_string(port_at(payload + 2));
    }
    if (transport == IPPROTO_UDP && left >= 8) {
        const std::uint16_t port = port_at(payload + 2);
        std::string line = "udp " + host + ":" + std::to_string(port);
        if (port == 53) line += " asking for " + queried_name(payload + 8, left - 8);
        return line;
    }
    const bool icmp_error =
        left >= 1 && ((transport == IPPROTO_ICMP && (payload[0] == 3 || payload[0] == 11 || payload[0] == 12)) ||
                      (transport == IPPROTO_ICMPV6 && payload[0] >= 1 && payload[0] <= 4));
    if (icmp_error) return std::nullopt;
    return "ip protocol " + std::to_string(transport) + " to " + host;
}

// Where a filter loads what the kernel knows of a packet rather than its bytes.
constexpr std::uint32_t ancillary(int field) { return static_cast<std::uint32_t>(SKF_AD_OFF + field); }

// Every attempt from now on to reach an address that is not a loopback one, as loopback carries it. A
// kernel filter keeps the session's own loopback traffic out of the socket, so that a busy session
// cannot crowd out a packet that counts; and the socket says what it had no room for.
class OutboundRecorder {
public:
    OutboundRecorder() : socket_(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL))) {
        if (socket_ < 0) {
            error_ = errno;
            return;
        }
        // Offsets are into the network header; loads of words and halves read network order.
        static sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ancillary(SKF_AD_PKTTYPE)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 17),  // each packet once, as sent
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ancillary(SKF_AD_PROTOCOL)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 2),
            BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 16),  // IPv4: 127.0.0.0/8 is loopback
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 127, 13, 12),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IPV6, 0, 11),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 24),  // IPv6: ::1, or ::ffff:127.0.0.0/104
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 9),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 28),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 7),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 32),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xffff, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 36),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 3, 2),
            BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 36),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 127, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, 0xffff),  // kept
            BPF_STMT(BPF_RET | BPF_K, 0),       // not looked at
        };
        const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
        sockaddr_ll device{};
        device.sll_family = AF_PACKET;
        device.sll_protocol = htons(ETH_P_ALL);
        device.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
        if (setsockopt(socket_, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0 ||
            bind(socket_, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0) {
            error_ = errno;
        }
        // What the socket queued before the filter was attached is dropped unseen.
        std::array<unsigned char, 2048> discard{};
        while (recv(socket_, discard.data(), discard.size(), 0) >= 0) {
        }
        static_cast<void>(lost());
    }
    ~OutboundRecorder() {
        if (socket_ >= 0) close(socket_);
    }
    OutboundRecorder(const OutboundRecorder&) = delete;
    OutboundRecorder& operator=(const OutboundRecorder&) = delete;

    // Why it records nothing; 0 when it records.
    [[nodiscard]] int error() const { return error_; }

    // The attempts recorded since the last call, one line each. A packet is queued as it is sent, so
    // once its sender has ended, all it sent is here.
    std::vector<std::string> take() {
        std::vector<std::string> lines;
        std::array<unsigned char, 65536> packet{};
        sockaddr_ll from{};
        socklen_t size = sizeof from;
        for (ssize_t got = 0;
             (got = recvfrom(socket_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &size)) >= 0;
             size = sizeof from) {
            if (auto line = attempt(ntohs(from.sll_protocol), packet.data(), static_cast<std::size_t>(got))) {
                lines.push_back(std::move(*line));
            }
        }
        return lines;
    }

    // Packets the filter kept that found the socket full since the last call: each one a packet unseen.
    unsigned lost() {
        tpacket_stats counts{};
        socklen_t size = sizeof counts;
        if (getsockopt(socket_, SOL_PACKET, PACKET_STATISTICS, &counts, &size) != 0) return ~0U;
        return counts.tp_drops;
    }

private:
    int socket_;
    int error_ = 0;
};

// A datagram of the test's own towards a documentation address: the namespace delivers it to
// loopback, and the recorder must see it.
bool send_probe() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.7", &address.sin_addr);
    const bool sent = sendto(probe, "probe", 5, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 5;
    close(probe);
    return sent;
}

// A name the test looks up itself; fully qualified, so that no search domain adds lookups of its own.
constexpr std::string_view kProbeName = "outbound-probe.example";

// Whether the lookup of kProbeName for one kind of address failed, as it must where nothing beyond
// loopback answers. It asks only if the machine has an address of that kind, as many programs do: a
// namespace that had none but loopback's would make it fail unasked.
bool look_up_probe(int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int failure = getaddrinfo((std::string(kProbeName) + ".").c_str(), "443", &hints, &found);
    if (failure == 0) freeaddrinfo(found);
    return failure != 0;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text.empty() ? "  (none)\n" : text;
}

// The namespace and its recorder: a datagram towards another machine and a name lookup, through
// whatever resolver this machine has, both show as attempts beyond loopback.
void expect_recorder_sees_probes(OutboundRecorder& recorder) {
    ASSERT_TRUE(only_loopback_here()) << "run under scripts/with-loopback-only.sh";
    ASSERT_EQ(recorder.error(), 0) << std::strerror(recorder.error());
    ASSERT_TRUE(send_probe()) << std::strerror(errno);
    ASSERT_EQ(recorder.take(), std::vector<std::string>{"udp 192.0.2.7:9"})
        << "the recorder does not see what is sent towards another machine";
    std::vector<std::pair<int, const char*>> families{{AF_INET, "IPv4"}};
    if (access("/proc/sys/net/ipv6", F_OK) == 0) families.emplace_back(AF_INET6, "IPv6");
    const std::string asked = std::string(":53 asking for ") + std::string(kProbeName);
    for (const auto& [family, kind] : families) {
        ASSERT_TRUE(look_up_probe(family)) << "something answered a lookup of " << kProbeName;
        const std::vector<std::string> lookups = recorder.take();
        const bool all_asked = std::all_of(lookups.begin(), lookups.end(), [&](const std::string& line) {
            return line.starts_with("udp ") && line.ends_with(asked);
        });
        ASSERT_TRUE(!lookups.empty() && all_asked)
            << "the recorder does not see a name looked up (" << kind << ") as a query beyond loopback; it saw:\n"
            << joined(lookups);
    }
}

// Where the namespace may not be made (a container's seccomp profile, a distribution that restricts
// user namespaces) nothing can be watched: each case is skipped and says why, unless the run requires
// namespaces, as CI's does, where a skip would lose the check unnoticed.
class OutboundConnections : public testing::Test {
protected:
    void SetUp() override {
        const char* refused = std::getenv("TAVRA_NAMESPACE_REFUSED");
        if (!refused) return;
        const std::string why = std::string("no network namespace may be made here (") + refused +
                                "), so nothing the program sends can be watched";
        const char* required = std::getenv("TAVRA_REQUIRE_NAMESPACES");
        if (required && std::string_view(required) == "1") FAIL() << why << "; TAVRA_REQUIRE_NAMESPACES=1 requires it";
        GTEST_SKIP() << why;
    }
};

TEST_F(OutboundConnections, TheRecorderSeesWhatIsSentOrLookedUpBeyondLoopback) {
    OutboundRecorder recorder;
    expect_recorder_sees_probes(recorder);
}

// From its start until it quits, past its start-up update check, the program sends nothing beyond
// loopback: every request it makes goes to the service simulator on this machine. The update check is
// the last of its start-up work, and the watch lasts until the simulator has answered it.
TEST_F(OutboundConnections, TheProgramReachesNothingBeyondLoopback) {
    XDisplay display;
    ASSERT_NE(display.get(), nullptr) << "no X display: run under scripts/with-desktop.sh";
    OutboundRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(expect_recorder_sees_probes(recorder));

    std::atomic<bool> update_check_answered = false;
    tavra::simulator::ServiceSimulator simulator;
    simulator.set_log([&](std::string_view line) {
        if (line.starts_with("GET " + tavra::simulator::kReleasePath + " ")) update_check_answered = true;
    });
    ASSERT_EQ(setenv("TAVRA_SIMULATOR_PORT", std::to_string(simulator.port()).c_str(), 1), 0);
    Tray tray;
    Program program;
    ASSERT_NO_FATAL_FAILURE(program.start(kProgram));
    ASSERT_TRUE(wait_until_started(display, tray)) << program.standard_error();
    // The page checks for updates a few seconds after it starts; what is recorded is shown either way.
    EXPECT_TRUE(eventually([&] { return update_check_answered.load(); }))
        << "the update check never reached the simulator";
    ASSERT_TRUE(tray.choose("Sair do Tavra Bot"));
    EXPECT_EQ(program.exit_status(), 0);

    const std::vector<std::string> outbound = recorder.take();
    const unsigned lost = recorder.lost();
    std::cout << "sent beyond loopback by the program's session:\n"
              << joined(outbound) << "packets unseen: " << lost << "\n";
    EXPECT_EQ(outbound, std::vector<std::string>{});
    EXPECT_EQ(lost, 0U);
    EXPECT_EQ(program.standard_error(), "");
}

}  // namespace
