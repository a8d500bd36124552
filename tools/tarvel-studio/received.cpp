#include "received.h"

// The kernel's own tcp_info, apart from the C library's (the two cannot share a file).
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace studio {

std::uint64_t bytesRead(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    int waiting = 0;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
        ::ioctl(socket, SIOCINQ, &waiting) != 0 || waiting < 0 ||
        static_cast<std::uint64_t>(waiting) > info.tcpi_bytes_received) {
        return 0;
    }
    return info.tcpi_bytes_received - static_cast<std::uint64_t>(waiting);
}

}  // namespace studio
