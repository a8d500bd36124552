#include "fresh_scanner.h"

#include "config/store.h"
#include "plugin/plugin.h"

namespace tools {

std::unique_lock<std::mutex> scannerTurn() {
    static std::mutex turn;
    return std::unique_lock<std::mutex>(turn);
}

tarvel::HostOptions freshScannerOptions() {
    tarvel::HostOptions options;
    options.file_system = tarvel::FileSystem::Memory;
    return options;
}

ProgrammingRun programOnFreshScanner(const std::string& barcode) {
    ProgrammingRun run;
    const std::unique_lock<std::mutex> turn = scannerTurn();
    tarvel::Host host(freshScannerOptions());
    if (!host.load()) {
        run.error = "the plug-in cannot be started: " + host.last_error();
        return run;
    }
    run.started = true;
    host.take_console();
    host.take_beeps();
    run.fileBefore = host.read_file(ConfigurationFileName);
    run.result = host.programming_barcode(barcode);
    run.console = host.take_console();
    run.beeps = host.take_beeps();
    run.fileAfter = host.read_file(ConfigurationFileName);
    host.unload();
    return run;
}

StartUp startUpFrom(const std::string& file) {
    StartUp up;
    const std::unique_lock<std::mutex> turn = scannerTurn();
    tarvel::Host host(freshScannerOptions());
    host.write_file(ConfigurationFileName, file);
    // The plug-in's own start-up, linked in, so that what it loaded can be read back; it sets
    // every variable it reads the file into.
    Is_In_Config_Mode = 0;
    host.start_linked(init_plugin);
    up.console = host.take_console();
    up.enabled = Is_Plugin_Enabled;
    up.format.assign(Format_String, Format_Index < FormatStringSize ? Format_Index : 0);
    host.unload();
    return up;
}

}  // namespace tools
