// The names under which a browser may reach the studio, as its Host headers carry them: the
// address it listens on and, for the loopback or every address, the loopback's names; for every
// address, also each address of this machine and its name. Anything else is another site's name
// for the studio (DNS rebinding), and is refused.
#pragma once

#include <string>
#include <vector>

namespace studio {

// "127.0.0.1:8470", "[::1]:8470".
std::string hostPort(const std::string& host, int port);

// 0.0.0.0, :: (or nothing): every address of the machine.
bool isWildcard(const std::string& host);

std::vector<std::string> hostNamesOf(const std::string& host, int port);

}  // namespace studio
