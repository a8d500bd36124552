// tarvel-studio: the format studio, a local web server. An integrator designs a format on its
// page, tries it on sample barcodes, barcode files and pictures through the plug-in itself, and
// prints the programming sheet.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "api.h"
#include "cli/cli.h"
#include "host_names.h"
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

struct Options {
    std::string host = DefaultHost;
    int port = DefaultPort;
    std::string samplesDir;
};

// The command line into `options`; an exit status when the program is to end at once.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
    const cli::Program program{
        "tarvel-studio",
        {"[--host ADDRESS] [--port N] [--samples DIR]"},
        About,
        {
            {{"--host"},
             "ADDRESS",
             "the address to listen on (127.0.0.1 unless told); another lets other machines "
             "reach the studio",
             cli::storeIn(options.host),
             "an address"},
            {{"--port"},
             "N",
             "the port, 0 to 65535 (8470 unless told; 0 takes a free one)",
             [&options](const std::string& value) {
                 const std::optional<int> p = portOf(value);
                 if (!p) {
                     return std::string("--port takes a number from 0 to 65535");
                 }
                 options.port = *p;
                 return std::string();
             },
             "a port number"},
            {{"--samples"},
             "DIR",
             "offers the NAME.barcode files of DIR as samples (read once, at start); the "
             "bundled samples unless told",
             cli::storeIn(options.samplesDir),
             "a directory"},
        },
        [](const std::string& value) { return "unexpected argument " + value; },
        Details,
    };
    return cli::parse(program, argc, argv);
}

// The samples of `dir` (the bundled ones when empty); an exit status for a directory that is
// not there.
std::optional<int> readSamples(std::string dir, studio::StudioSetup& setup) {
    if (dir.empty()) {
        dir = bundledSamples();
    }
    if (!dir.empty() && !std::filesystem::is_directory(dir)) {
        std::cerr << "tarvel-studio: no such directory: " << dir << " (--samples)\n";
        return 2;
    }
    if (!dir.empty()) {
        setup.samples = vell::readSampleBarcodes(dir);
        if (setup.samples.empty()) {
            std::cerr << "tarvel-studio: no NAME.barcode files in " << dir << "\n";
        }
    }
    return std::nullopt;
}

// Few malloc arenas for the whole process: a burst of large requests on many workers would
// otherwise keep one arena's worth of freed memory per worker.
void useFewMallocArenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

// Every connection is a descriptor: the soft limit (often 1,024) goes up to the hard one, so
// that a thousand idle clients still leave room for good ones.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Requests still under way when a stop is asked for get this long before their connections are
// cut, and the workers this long after that to come back before the program ends without them.
constexpr std::chrono::milliseconds StopGrace{300};
constexpr std::chrono::milliseconds WorkersBack{500};

// Serves until Ctrl-C or a termination request. The signals are blocked in every thread and
// taken by a stopper of their own; once serving has ended for another reason the stopper is
// woken with a signal of its own, so that it ends before the server goes.
void serve(studio::Server& server, sigset_t stopSignals) {
    std::thread stopper([&server, stopSignals] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.stop(StopGrace);
    });
    server.run();
    server.stop(StopGrace);
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (!server.finish(WorkersBack)) {
        // A worker still waits (on a picture reader, say): the program ends without it.
        std::cout.flush();
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parseOptions(argc, argv, options)) {
        return *status;
    }
    studio::StudioSetup setup;
    if (const std::optional<int> status = readSamples(options.samplesDir, setup)) {
        return *status;
    }
    useFewMallocArenas();
    raiseDescriptorLimit();

    // Ctrl-C and a termination request stop the server (see serve); a peer that goes away
    // while an answer is written is no signal either.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The API is given the names it answers under once the port is known.
    std::shared_ptr<const studio::Service> service;
    studio::Server server(
        {[&service](const studio::Request& head, studio::BodyLimit* body) {
             return service->admit(head, body);
         },
         [&service](const studio::Request& request) { return service->answer(request); }},
        studio::ServerLimits{});
    std::string why;
    if (!server.listen(options.host, options.port, &why)) {
        std::cerr << "tarvel-studio: cannot listen on "
                  << studio::hostPort(options.host, options.port) << " (" << why
                  << (options.port != 0 ? "; in use? --port 0 takes a free port" : "") << ")\n";
        return 1;
    }
    const int port = server.port();
    setup.hostNames = studio::hostNamesOf(options.host, port);
    service = std::make_shared<const studio::Service>(studio::studioService(setup));

    const std::string shown = studio::isWildcard(options.host)
                                  ? studio::hostPort("127.0.0.1", port)
                                  : studio::hostPort(options.host, port);
    std::cout << "tarvel-studio: open http://" << shown << "/ in a browser ("
              << setup.samples.size() << (setup.samples.size() == 1 ? " sample" : " samples")
              << "; Ctrl-C stops)" << std::endl;
    serve(server, stopSignals);
    studio::releaseStudio();
    return 0;
}
