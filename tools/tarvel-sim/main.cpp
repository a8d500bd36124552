// tarvel-sim: a scanner on the simulated Tarvel host. It starts the plug-in as the scanner
// does, then runs steps (decoded barcodes, programming barcodes, the version entry point,
// restarts, configuration files written from outside) and shows what the plug-in did.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/store.h"
#include "host.h"
#include "report.h"
#include "steps.h"

namespace {

namespace fs = std::filesystem;

constexpr int ExitRan = 0;
constexpr int ExitRuleBroken = 1;
constexpr int ExitUsage = 2;

constexpr char Usage[] =
    R"(usage: tarvel-sim [--fs DIR] [--json] [--plugin PATH] [-e STEP]... [--image PATH]...
                  [SCRIPT...]

Starts the plug-in on a simulated Tarvel scanner and runs steps against it, one a line, from
the SCRIPT files and -e options in the order given; with neither, from standard input ("-" as a
SCRIPT also reads standard input).

Options:
  --fs DIR       the scanner's file system: the directory DIR (created if missing; kept).
                 Without it a fresh temporary directory is used and removed at the end.
  --json         one JSON object per line per step instead of the report for people
  --plugin PATH  the plug-in module to load (default: VellAAMVA.plugin beside the host library)
  -e STEP        a step given on the command line; may be repeated
  --image PATH   the step "scan-image PATH"; may be repeated
  -h, --help     this text

Steps (blank lines and lines starting with ";" are ignored):
  scan TEXT        the scanner decoded a barcode holding TEXT
  scan-file PATH   the scanner decoded a barcode holding the bytes of the file PATH (relative to
                   the script's directory; to the current directory for -e and standard input)
  scan-image PATH  the scanner read every barcode in the picture PATH (PNG or JPEG, relative
                   as for scan-file): each one, in reading order (top to bottom, left to right),
                   is one scan step of its own; a picture without a barcode, or a file that is
                   no picture, is an error of that step, reported as its only item
  menu TEXT        the scanner read a programming barcode holding TEXT
  menu-image PATH  as scan-image, each barcode a programming barcode (a printed sheet)
  version          the host asks the plug-in for its version
  restart          the scanner restarts: the plug-in is unloaded and loaded afresh; its files
                   stay
  config TEXT      the configuration file "VellAAMVACodes" is replaced by TEXT from outside;
                   the plug-in reads it at the next restart

TEXT is the rest of the line after the one blank that follows the step's name, byte for byte,
with the escapes \n \r \t \\ and \xHH (two hexadecimal digits). Each byte is one code unit.

Output: step 0 is the start of the plug-in. For every step the report shows its input, the
result (0 accepted, -1 refused), for a scan the record afterwards, the beeps ("error", "menu",
or the six words of another sequence) and the plug-in's console, with control characters
shown as <LF>, <CR>, <HT>, <RS>, ... With --json each step is one line:
  {"step":N,"op":"start|scan|menu|version|restart|config","input":"...","result":0,
   "output":"...","length":N,"beeps":["error"],"console":"..."}
"output" and "length" (the record after the call) come with scans only. A step that had
nothing to hand over is {"step":N,"op":"scan|menu","error":"..."}. Strings hold one
character per code unit; control characters and non-ASCII units are \u escapes.

Exit status: 0 when every step ran (a refused barcode is a result, not an error); 1 when the
plug-in broke a rule of the host (reported on standard error: a write past its data area,
heap or files not given back, a bad request) or could not be started again; 2 for bad usage,
an unreadable script, barcode file or picture, a malformed step, or a plug-in that cannot be
loaded.
)";

int usageError(const std::string& message) {
    std::cerr << "tarvel-sim: " << message << "\n"
              << "Try 'tarvel-sim --help'.\n";
    return ExitUsage;
}

struct Options {
    std::optional<fs::path> fsDir;
    bool json = false;
    std::optional<fs::path> plugin;
    std::vector<sim::Step> steps;
};

bool readAll(std::istream& in, std::string& content) {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool addScript(const std::string& name, Options& options, std::string& error) {
    std::string content;
    if (name == "-") {
        if (!readAll(std::cin, content)) {
            error = "cannot read the steps from standard input";
            return false;
        }
        return sim::parseScript(content, "<stdin>", fs::current_path(), options.steps, error);
    }
    std::ifstream in(name, std::ios::binary);
    if (!in || !readAll(in, content)) {
        error = "cannot read the script " + name;
        return false;
    }
    const fs::path base = fs::absolute(fs::path(name)).parent_path();
    return sim::parseScript(content, name, base, options.steps, error);
}

// 0 when the options were read, else the exit status.
int parseArguments(int argc, char** argv, Options& options, bool& help) {
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            help = true;
            return 0;
        }
    }
    bool anySource = false;
    bool optionsEnd = false;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (!optionsEnd && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            anySource = true;
            if (!addScript(arg, options, error)) {
                return usageError(error);
            }
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--fs") {
            if (!value(v) || v.empty()) {
                return usageError("--fs needs a directory");
            }
            options.fsDir = v;
        } else if (arg == "--plugin") {
            if (!value(v) || v.empty()) {
                return usageError("--plugin needs the path of a plug-in module");
            }
            options.plugin = v;
        } else if (arg == "--image") {
            if (!value(v) || v.empty()) {
                return usageError("--image needs the path of a picture");
            }
            anySource = true;
            if (!sim::parseStepLine("scan-image " + v, "--image " + v, fs::current_path(),
                                    options.steps, error)) {
                return usageError(error);
            }
        } else if (arg == "-e") {
            if (!value(v)) {
                return usageError("-e needs a step");
            }
            anySource = true;
            if (!sim::parseStepLine(v, "-e '" + v + "'", fs::current_path(), options.steps,
                                    error)) {
                return usageError(error);
            }
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (!anySource && !addScript("-", options, error)) {
        return usageError(error);
    }
    return 0;
}

// Runs the steps on one host; the exit status.
class Scanner {
  public:
    Scanner(tarvel::Host& host, const Options& options) : host_(host), options_(options) {}

    int run() {
        if (!host_.load(options_.plugin.value_or(tarvel::Host::default_module()))) {
            std::cerr << "tarvel-sim: cannot start the plug-in: " << host_.last_error() << "\n";
            return ExitUsage;
        }
        sim::Outcome start = begin("start", "start");
        start.result = host_.init_result();
        finish(start, "start");
        for (const sim::Step& step : options_.steps) {
            if (!runStep(step)) {
                return ExitRuleBroken;
            }
        }
        // The scanner shuts down: cleanup_plugin, and the module must really go.
        host_.unload();
        reportViolations(host_.take_violations(), "at shutdown");
        return ruleBroken_ ? ExitRuleBroken : ExitRan;
    }

  private:
    sim::Outcome begin(const std::string& op, const std::string& shown) {
        sim::Outcome outcome;
        outcome.number = number_++;
        outcome.op = op;
        outcome.shown = shown;
        return outcome;
    }

    void finish(sim::Outcome& outcome, const std::string& where) {
        outcome.beeps = host_.take_beeps();
        outcome.console = host_.take_console();
        std::vector<std::string> violations = host_.take_violations();
        if (host_.heap_in_use() != 0) {
            violations.push_back(std::to_string(host_.heap_in_use()) +
                                 " heap bytes not given back (" +
                                 std::to_string(host_.live_allocations()) + " blocks)");
        }
        std::cout << (options_.json ? sim::jsonReport(outcome) : sim::humanReport(outcome));
        std::cout.flush();
        reportViolations(violations, "step " + std::to_string(outcome.number) + " (" + where + ")");
    }

    void reportViolations(const std::vector<std::string>& violations, const std::string& when) {
        for (const std::string& violation : violations) {
            std::cerr << "tarvel-sim: " << when << ": the plug-in broke a host rule: " << violation
                      << "\n";
            ruleBroken_ = true;
        }
    }

    bool runStep(const sim::Step& step) {
        sim::Outcome outcome = begin(sim::opName(step.op), step.shown);
        outcome.input = step.text;
        if (!step.error.empty()) {
            outcome.error = step.error;
            finish(outcome, step.where);
            return true;
        }
        switch (step.op) {
            case sim::Op::Scan: {
                const tarvel::EditResult edit = host_.data_edit(step.text);
                outcome.result = edit.result;
                outcome.scanned = true;
                outcome.output = edit.data;
                outcome.length = edit.length;
                outcome.untouched = edit.untouched;
                break;
            }
            case sim::Op::Menu:
                outcome.result = host_.programming_barcode(step.text);
                break;
            case sim::Op::Version:
                outcome.result = host_.get_version(0);
                break;
            case sim::Op::Restart:
                if (!host_.restart()) {
                    std::cerr << "tarvel-sim: " << step.where
                              << ": the plug-in could not be started again: " << host_.last_error()
                              << "\n";
                    return false;
                }
                outcome.result = host_.init_result();
                break;
            case sim::Op::Config:
                host_.write_file(ConfigurationFileName, step.text);
                outcome.note = "\"" + std::string(ConfigurationFileName) + "\" holds " +
                               std::to_string(step.text.size()) +
                               " bytes; the plug-in reads it at the next restart";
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
    bool help = false;
    if (const int status = parseArguments(argc, argv, options, help); status != 0) {
        return status;
    }
    if (help) {
        std::cout << Usage;
        return ExitRan;
    }
    try {
        tarvel::HostOptions hostOptions;
        if (options.fsDir) {
            if (fs::exists(*options.fsDir) && !fs::is_directory(*options.fsDir)) {
                return usageError("--fs " + options.fsDir->string() + " is not a directory");
            }
            hostOptions.fs_dir = *options.fsDir;
        }
        tarvel::Host host(hostOptions);
        Scanner scanner(host, options);
        return scanner.run();
    } catch (const std::exception& e) {
        std::cerr << "tarvel-sim: " << e.what() << "\n";
        return ExitUsage;
    }
}
