// The Host header names the studio answers under; any other name is another site's.
#include "host_names.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>

namespace studio {
namespace {

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace

// A colon in `host` marks an IPv6 address, so it must come without brackets, or it would be
// wrapped twice.
std::string hostPort(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool isWildcard(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

std::vector<std::string> hostNamesOf(const std::string& host, int port) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // A browser leaves the default port out of its Host header.
        const std::string bare = name.find(':') != std::string::npos ? "[" + name + "]" : name;
        // On port 80 "localhost" gives "localhost:80" and "localhost"; on other ports the second
        // form is empty and dropped.
        for (const std::string& n : {hostPort(name, port), port == 80 ? bare : std::string()}) {
            // The interface walk below meets the loopback addresses again, so repeats are skipped
            // here.
            if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) {
                names.push_back(n);
            }
        }
    };
    if (!isWildcard(host)) {
        add(host);
    }
    if (isWildcard(host) || isLoopback(host)) {
        add("127.0.0.1");
        add("localhost");
        if (host != "0.0.0.0") {
            add("::1");
        }
    }
    if (isWildcard(host)) {
        ifaddrs* list = nullptr;
        // The addresses are those of this moment; if the call fails, the loopback names and the
        // host name still stand.
        if (::getifaddrs(&list) == 0) {
            for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
                // An interface may carry no address, so the null test must precede the family's.
                if (a->ifa_addr == nullptr ||
                    (a->ifa_addr->sa_family != AF_INET &&
                     (host == "0.0.0.0" || a->ifa_addr->sa_family != AF_INET6))) {
                    continue;
                }
                char text[NI_MAXHOST];
                const socklen_t size =
                    a->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
                // NI_NUMERICHOST asks for digits, without a name lookup; scoped addresses such as
                // fe80::1%eth0 are skipped.
                if (::getnameinfo(a->ifa_addr, size, text, sizeof text, nullptr, 0,
                                  NI_NUMERICHOST) == 0 &&
                    std::string(text).find('%') == std::string::npos) {
                    add(text);
                }
            }
            ::freeifaddrs(list);
        }
        char name[256] = {};
        // The zeroed last byte, kept out of the call's reach, ends even a truncated name.
        if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
            add(name);
        }
    }
    return names;
}

}  // namespace studio
