// tarvel-studio: the format studio, a local web server. An integrator designs a format on its
// page, tries it on sample barcodes, barcode files and pictures through the plug-in itself, and
// prints the programming sheet.
#include <httplib.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api.h"
#include "cli/cli.h"
#include "server.h"

namespace {

constexpr int DefaultPort = 8470;
constexpr char DefaultHost[] = "127.0.0.1";

constexpr char About[] =
    "Serves the format studio and prints the address to open in a browser. The page builds a\n"
    "format from the catalogue of fields, options, separators and header items, checks every\n"
    "token with the plug-in's rules, shows what the plug-in makes of barcodes (the samples,\n"
    "barcode files, test-barcode descriptions, PNG and JPEG pictures) as the format changes,\n"
    "and prints or downloads the programming sheet and the configuration file.\n";

constexpr char Details[] =
    "Stop it with Ctrl-C. Exit status: 0 stopped, 1 the address could not be used, 2 bad "
    "usage.\n";

std::optional<int> portOf(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

std::string hostPort(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The bundled samples: where the package installs them relative to the program, or beside the
// program in a build tree. Empty when neither is there.
std::string bundledSamples() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "";
    }
    for (const std::filesystem::path& dir :
         {program.parent_path() / VELL_INSTALLED_SAMPLES, program.parent_path() / "samples"}) {
        if (std::filesystem::is_directory(dir, ec)) {
            return dir.lexically_normal().string();
        }
    }
    return "";
}

bool isWildcard(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

// The names a browser may reach the studio by, as Host headers: the address it listens on and,
// for the loopback or every address, the loopback's names; for every address, also each
// address of this machine and its name. Anything else is another site's name for it.
std::vector<std::string> hostNamesOf(const std::string& host, int port) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // A browser leaves the default port out of its Host header.
        const std::string bare = name.find(':') != std::string::npos ? "[" + name + "]" : name;
        for (const std::string& n : {hostPort(name, port), port == 80 ? bare : std::string()}) {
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
        if (::getifaddrs(&list) == 0) {
            for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
                if (a->ifa_addr == nullptr ||
                    (a->ifa_addr->sa_family != AF_INET &&
                     (host == "0.0.0.0" || a->ifa_addr->sa_family != AF_INET6))) {
                    continue;
                }
                char text[NI_MAXHOST];
                const socklen_t size =
                    a->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
                if (::getnameinfo(a->ifa_addr, size, text, sizeof text, nullptr, 0,
                                  NI_NUMERICHOST) == 0 &&
                    std::string(text).find('%') == std::string::npos) {
                    add(text);
                }
            }
            ::freeifaddrs(list);
        }
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
            add(name);
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = DefaultHost;
    int port = DefaultPort;
    std::string samplesDir;
    const cli::Program program{
        "tarvel-studio",
        {"[--host ADDRESS] [--port N] [--samples DIR]"},
        About,
        {
            {{"--host"},
             "ADDRESS",
             "the address to listen on (127.0.0.1 unless told); another lets other machines "
             "reach the studio",
             cli::storeIn(host),
             "an address"},
            {{"--port"},
             "N",
             "the port, 0 to 65535 (8470 unless told; 0 takes a free one)",
             [&port](const std::string& value) {
                 const std::optional<int> p = portOf(value);
                 if (!p) {
                     return std::string("--port takes a number from 0 to 65535");
                 }
                 port = *p;
                 return std::string();
             },
             "a port number"},
            {{"--samples"},
             "DIR",
             "offers the NAME.barcode files of DIR as samples (read once, at start); the "
             "bundled samples unless told",
             cli::storeIn(samplesDir),
             "a directory"},
        },
        [](const std::string& value) { return "unexpected argument " + value; },
        Details,
    };
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }

    if (samplesDir.empty()) {
        samplesDir = bundledSamples();
    }
    studio::StudioSetup setup;
    if (!samplesDir.empty() && !std::filesystem::is_directory(samplesDir)) {
        std::cerr << "tarvel-studio: no such directory: " << samplesDir << " (--samples)\n";
        return 2;
    }
    if (!samplesDir.empty()) {
        setup.samples = vell::readSampleBarcodes(samplesDir);
        if (setup.samples.empty()) {
            std::cerr << "tarvel-studio: no NAME.barcode files in " << samplesDir << "\n";
        }
    }

    // Ctrl-C and a termination request stop the server between requests: a scanner in use
    // finishes and its files go with it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    studio::Connections connections;
    studio::configureServer(server, connections);
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port < 0) {
            std::cerr << "tarvel-studio: cannot listen on " << host << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(host, port)) {
        std::cerr << "tarvel-studio: cannot listen on " << hostPort(host, port)
                  << " (in use? --port 0 takes a free port)\n";
        return 1;
    }
    setup.hostNames = hostNamesOf(host, port);
    setup.connections = &connections;
    studio::installStudio(server, setup);
    connections.watch(port);

    // A stop request can come before the server has begun to listen, when stopping it does
    // nothing: it is repeated until listening has ended. Requests still open are cut after a
    // moment, and if the workers are not all back within a second of the request the program
    // ends without them. Once listening has ended, the stopper is woken with a signal of its
    // own if none came, so that it ends before the server goes.
    std::atomic<bool> listening{true};
    std::thread stopper([&server, &listening, &connections, stopSignals] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        const auto asked = std::chrono::steady_clock::now();
        bool cut = false;
        while (listening) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto waited = std::chrono::steady_clock::now() - asked;
            if (!cut && waited > std::chrono::milliseconds(300)) {
                connections.cutAll();
                cut = true;
            }
            if (waited > std::chrono::milliseconds(800)) {
                std::cout.flush();
                std::_Exit(0);
            }
        }
    });

    const std::string shown = isWildcard(host) ? hostPort("127.0.0.1", port) : hostPort(host, port);
    std::cout << "tarvel-studio: open http://" << shown << "/ in a browser ("
              << setup.samples.size() << (setup.samples.size() == 1 ? " sample" : " samples")
              << "; Ctrl-C stops)" << std::endl;
    const bool served = server.listen_after_bind();
    listening = false;
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    studio::releaseStudio();
    return served ? 0 : 1;
}
