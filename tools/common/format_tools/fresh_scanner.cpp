// The tools' fresh simulated scanner: a new host in its turn, asked one thing.
#include "fresh_scanner.h"

#include "config/store.h"
#include "plugin/plugin.h"

namespace tools {
namespace {

// The one turn of the process: held by the scanner alive, if any.
std::unique_lock<std::mutex> scannerTurn() {
    static std::mutex turn;
    return std::unique_lock<std::mutex>(turn);
}

tarvel::HostOptions freshScannerOptions() {
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    return options;
}

}  // namespace

FreshScanner::FreshScanner() : turn_(scannerTurn()), host_(freshScannerOptions()) {}

ProgrammingRun programOnFreshScanner(const std::string& barcode) {
    ProgrammingRun run;
    FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    if (!host.load()) {
        run.error = "the plug-in cannot be started: " + host.lastError();
        return run;
    }
    run.started = true;
    host.takeConsole();
    host.takeBeeps();
    run.fileBefore = host.readFile(ConfigurationFileName);
    run.result = host.programmingBarcode(barcode);
    run.console = host.takeConsole();
    run.beeps = host.takeBeeps();
    run.fileAfter = host.readFile(ConfigurationFileName);
    host.unload();
    return run;
}

StartUp startUpFrom(const std::string& file) {
    StartUp up;
    FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    host.writeFile(ConfigurationFileName, file);
    // The plug-in's own start-up, linked in, so that what it loaded can be read back; it sets
    // every variable it reads the file into.
    Is_In_Config_Mode = 0;
    host.startLinked(init_plugin);
    up.console = host.takeConsole();
    up.enabled = Is_Plugin_Enabled;
    up.format.assign(Format_String, Format_Index < FormatStringSize ? Format_Index : 0);
    host.unload();
    return up;
}

}  // namespace tools
