// The bytes of a TCP connection that the program has read so far: what the kernel has received
// (tcpi_bytes_received, which the C library's tcp_info does not carry) less what still waits
// to be read. 0 when it cannot be told.
#pragma once

#include <cstdint>

namespace studio {

std::uint64_t bytesRead(int socket);

}  // namespace studio
