// tarvel-sim: a scanner on the simulated Tarvel host. It starts the plug-in as the scanner
// does, then runs steps (decoded barcodes, programming barcodes, the version entry point,
// restarts, configuration files written from outside, power cuts) and shows what the plug-in
// did.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "config/store.h"
#include "host.h"
#include "report.h"
#include "shared/files.h"
#include "steps.h"

namespace {

namespace fs = std::filesystem;

// The help text spells these statuses out as 0, 1 and 2, so the constants and that text have to
// change together.
constexpr int ExitRan = 0;
constexpr int ExitRuleBroken = 1;
constexpr int ExitUsage = cli::ExitUsage;

constexpr char About[] =
    R"(Starts the plug-in on a simulated Tarvel scanner and runs steps against it, one a line, from
the SCRIPT files and -e options in the order given; with neither, from standard input ("-" as a
SCRIPT also reads standard input).
)";

constexpr char TextAndOutput[] =
    R"(
TEXT is the rest of the line after the one blank that follows the step's name, byte for byte,
with the escapes \n \r \t \\ and \xHH (two hexadecimal digits). Each byte is one code unit.

Output: step 0 is the start of the plug-in. For every step the report shows its input, the
result (0 accepted, -1 refused), for a scan the record afterwards, the beeps ("error", "menu",
or the six words of another sequence) and the plug-in's console, with control characters
shown as <LF>, <CR>, <HT>, <RS>, ... With --json each step is one line:
)";

constexpr char JsonAndExit[] =
    R"(,"input":"...","result":0,
   "output":"...","length":N,"beeps":["error"],"console":"..."}
"output" and "length" (the record after the call) come with scans only. With the deployable
file, a step that called the plug-in also carries "instructions" (ARM instructions executed
in the plug-in during the step) and "stack" (its deepest stack use, in bytes). A step that had
nothing to hand over is {"step":N,"op":"scan|menu","error":"..."}. Strings hold one
character per code unit; control characters and non-ASCII units are \u escapes.

Exit status: 0 when every step ran (a refused barcode is a result, not an error); 1 when the
plug-in broke a rule of the host (reported on standard error: a write past its data area,
heap or files not given back, a bad request; on the emulated core also an unaligned access
or a fault, which ends that call) or could not be started again; 2 for bad usage,
an unreadable script, barcode file or picture, a malformed step, or a plug-in that cannot be
loaded.
)";

// Everything after the options in --help: the steps from their table, then the text, the
// output and the exit status.
std::string details() {
    // The sample JSON line is cut in two around the value of "op", so that the operation names
    // come from the step table. The second piece therefore starts in the middle of that line, with
    // the quote and comma that follow the names.
    return "Steps (blank lines and lines starting with ; are ignored):\n" + sim::stepsHelp() +
           TextAndOutput + "  {\"step\":N,\"op\":\"" + sim::opNames() + "\"" + JsonAndExit;
}

// Filled while the command line is parsed and only read afterwards. An empty `fsDir` or `plugin`
// means the default, and `steps` grows across all sources in the order they appear.
struct Options {
    std::optional<fs::path> fsDir;
    bool json = false;
    std::optional<fs::path> plugin;
    std::vector<sim::Step> steps;
};

// Appends the steps of one script, or of standard input for "-". Standard input has no directory
// of its own, so its relative paths start from the current directory, while those of a script file
// start from the directory that holds it.
bool addScript(const std::string& name, Options& options, std::string& error) {
    if (name == "-") {
        const std::optional<std::string> content = vell::readAll(std::cin);
        if (!content) {
            error = "cannot read the steps from standard input";
            return false;
        }
        return sim::parseScript(*content, "<stdin>", fs::current_path(), options.steps, error);
    }
    const std::optional<std::string> content = vell::readFile(name);
    if (!content) {
        error = "cannot read the script " + name;
        return false;
    }
    // The name is made absolute first because a bare "steps.txt" has an empty parent path. Started
    // in /work, "runs/a.txt" gives the base /work/runs.
    const fs::path base = fs::absolute(fs::path(name)).parent_path();
    return sim::parseScript(*content, name, base, options.steps, error);
}

// The command line: its options and operands add to `options` in the order given.
cli::Program commandLine(Options& options, bool& anySource) {
    // Shared by -e and --image, whose handlers each keep a copy of this lambda. The copies still
    // refer to `options` and `anySource`, so both must outlive the returned program. The result of
    // the parser is dropped because the returned text carries the failure, and it stays empty on
    // success.
    const auto step = [&options, &anySource](const std::string& line, const std::string& where) {
        anySource = true;
        std::string error;
        sim::parseStepLine(line, where, fs::current_path(), options.steps, error);
        return error;
    };
    return {
        "tarvel-sim",
        {"[--fs DIR] [--json] [--plugin PATH] [-e STEP]... [--image PATH]... [SCRIPT...]"},
        About,
        {
            {{"--fs"},
             "DIR",
             "the scanner's file system: the directory DIR (created if missing; kept). Without it "
             "a fresh temporary directory is used and removed at the end.",
             cli::storeIn(options.fsDir),
             "a directory"},
            {{"--json"},
             "",
             "one JSON object per line per step instead of the report for people",
             cli::setFlag(options.json)},
            {{"--plugin"},
             "PATH",
             "the plug-in module to load (default: VellAAMVA-native.so beside the host library)",
             cli::storeIn(options.plugin),
             "the path of a plug-in module"},
            {{"-e"},
             "STEP",
             "a step given on the command line; may be repeated",
             [step](const std::string& value) { return step(value, "-e '" + value + "'"); },
             "a step",
             true},
            {{"--image"},
             "PATH",
             "the step \"scan-image PATH\"; may be repeated",
             [step](const std::string& value) {
                 // Builds the same line a script would hold, with exactly one blank after the
                 // step's name, so blanks within the path reach the picture step unchanged.
                 return step("scan-image " + value, "--image " + value);
             },
             "the path of a picture"},
        },
        [&options, &anySource](const std::string& script) {
            // Set before the script is read, so naming any script, even "-", keeps main from
            // reading standard input a second time.
            anySource = true;
            std::string error;
            addScript(script, options, error);
            return error;
        },
        details(),
    };
}

// Runs the steps on one host; the exit status.
class Scanner {
  public:
    Scanner(tarvel::Host& host, const Options& options) : host_(host), options_(options) {}

    int run() {
        // A plug-in that does not load counts as bad usage, not as a broken rule, and ends the run
        // before any step is reported.
        if (!host_.load(options_.plugin.value_or(tarvel::Host::defaultModule()))) {
            std::cerr << "tarvel-sim: cannot start the plug-in: " << host_.lastError() << "\n";
            return ExitUsage;
        }
        // The counter starts at 0, so this takes number 0 and the first step of a script becomes
        // 1. The result comes from the plug-in's initialisation, which the load has already run.
        sim::Outcome start = begin(sim::Op::Start, sim::opName(sim::Op::Start));
        start.result = host_.initResult();
        finish(start, "start");
        for (const sim::Step& step : options_.steps) {
            if (!runStep(step)) {
                return ExitRuleBroken;
            }
        }
        // The scanner shuts down: cleanup_plugin, and the module must really go.
        host_.unload();
        // Asked for only after the unload, so that rules broken during cleanup count towards the
        // exit status too. They belong to no step, hence the separate wording.
        reportViolations(host_.takeViolations(), "at shutdown");
        return ruleBroken_ ? ExitRuleBroken : ExitRan;
    }

  private:
    // Each step takes its number here, before anything can go wrong, so a step that only reports
    // an error still uses one up and the numbers follow the order of the steps.
    sim::Outcome begin(sim::Op op, const std::string& shown) {
        sim::Outcome outcome;
        outcome.number = number_++;
        outcome.op = op;
        outcome.shown = shown;
        return outcome;
    }

    // Closes what `begin` opened: it gathers what the host recorded during the step, prints the
    // report and then any broken rules. It must run before the next step starts, or the beeps and
    // console text of two steps would mix.
    void finish(sim::Outcome& outcome, const std::string& where) {
        outcome.beeps = host_.takeBeeps();
        outcome.console = host_.takeConsole();
        // Without figures, or with no call into the plug-in, the outcome stays unmeasured and both
        // reports leave the counts out instead of showing zeros.
        if (const auto figures = host_.takeFigures(); figures && figures->calls != 0) {
            outcome.measured = true;
            outcome.instructions = figures->instructions;
            outcome.stack = figures->stack;
        }
        const std::vector<std::string> violations = host_.takeViolations();
        std::cout << (options_.json ? sim::jsonReport(outcome) : sim::humanReport(outcome));
        // Flushed before anything goes to standard error, so a complaint appears after the report
        // of its step when both streams share a terminal.
        std::cout.flush();
        reportViolations(violations, "step " + std::to_string(outcome.number) + " (" + where + ")");
    }

    void reportViolations(const std::vector<std::string>& violations, const std::string& when) {
        for (const std::string& violation : violations) {
            std::cerr << "tarvel-sim: " << when << ": the plug-in broke a host rule: " << violation
                      << "\n";
            // Never reset: a rule broken in step 3 of 10 lets the other seven run, yet the exit
            // status is still 1.
            ruleBroken_ = true;
        }
    }

    // Runs one step and reports it. False means only that the plug-in did not restart, which ends
    // the run because later steps would have nothing to talk to.
    bool runStep(const sim::Step& step) {
        sim::Outcome outcome = begin(step.op, step.shown);
        outcome.input = step.text;
        // The error was found while the steps were parsed, for example a picture without a usable
        // barcode. The plug-in is not called, but the step is reported and the run goes on.
        if (!step.error.empty()) {
            outcome.error = step.error;
            finish(outcome, step.where);
            return true;
        }
        switch (step.op) {
            case sim::Op::Start:  // no step of a script
                break;
            case sim::Op::Scan:
                outcome.record = host_.dataEdit(step.text);
                // Copied out of the record so that both reports find the result in the same place
                // for every operation. Only scans set `record`, which is why only they show an
                // output.
                outcome.result = outcome.record->result;
                break;
            case sim::Op::Menu:
                outcome.result = host_.programmingBarcode(step.text);
                break;
            case sim::Op::Version:
                outcome.result = host_.getVersion(0);
                break;
            case sim::Op::Restart:
                if (!host_.restart()) {
                    std::cerr << "tarvel-sim: " << step.where
                              << ": the plug-in could not be started again: " << host_.lastError()
                              << "\n";
                    return false;
                }
                outcome.result = host_.initResult();
                break;
            case sim::Op::Config:
                // Writes the file through the host without calling the plug-in, so the result
                // keeps its initial 0.
                host_.writeFile(ConfigurationFileName, step.text);
                outcome.note = "\"" + std::string(ConfigurationFileName) + "\" holds " +
                               std::to_string(step.text.size()) +
                               " bytes; the plug-in reads it at the next restart";
                break;
            case sim::Op::PowerCut:
                // Only arms the fault. The budget is used up by writes in later steps, so this
                // step itself shows no effect beyond its note.
                host_.faults.writeBudget = step.count;
                outcome.input = step.text;
                outcome.note = "the power fails after " + step.text +
                               (step.count == 1 ? " more byte" : " more bytes") +
                               " written to the files, counted from " +
                               (host_.powerOff() ? "the next restart" : "now");
                break;
        }
        finish(outcome, step.where);
        return true;
    }

    tarvel::Host& host_;
    const Options& options_;
    std::size_t number_ = 0;
    bool ruleBroken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool anySource = false;
    const cli::Program program = commandLine(options, anySource);
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    // Standard input is read only when no step, picture or script was given. All steps are parsed
    // before the host exists, so a malformed last step stops the program before the plug-in is
    // loaded.
    if (std::string error; !anySource && !addScript("-", options, error)) {
        return cli::usageError(program, error);
    }
    try {
        tarvel::HostOptions hostOptions;
        if (options.fsDir) {
            // Only an existing path of another kind is refused here; a missing directory passes on
            // to the host.
            if (fs::exists(*options.fsDir) && !fs::is_directory(*options.fsDir)) {
                return cli::usageError(program,
                                       "--fs " + options.fsDir->string() + " is not a directory");
            }
            hostOptions.fsDir = *options.fsDir;
        }
        // Declared before the scanner, which keeps a reference to it, so the host is destroyed
        // last.
        tarvel::Host host(hostOptions);
        Scanner scanner(host, options);
        return scanner.run();
    } catch (const std::exception& e) {
        std::cerr << "tarvel-sim: " << e.what() << "\n";
        return cli::ExitUsage;
    }
}
