// Every operation on the configuration file failing in turn, in a session that creates the
// file, loads it, rewrites its flag twice and saves it twice: each open, read, write and close,
// and short writes. The step shows the documented line and beep, the file holds what the
// failure leaves in it, and memory holds what the configuration promises (the new state after
// a failed save or flag rewrite; the defaults, or a disabled plug-in, after a failed load).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "robustness/session.h"

namespace robustness {
namespace {

// What a step does with the file.
enum class FileOp {
    None,
    Defaults,     // start-up finds no file and creates it
    Load,         // start-up reads the file
    Save,         // the whole file is written
    FlagRewrite,  // the flag byte alone is written
};

struct FileStep {
    Step step;
    FileOp op;
    std::string refusal;  // the line of a failed flag rewrite
};

enum class Fault { Open, Read, Write, ShortWrite, Close };

struct Cut {
    std::size_t step;
    Fault fault;
    int nth;          // the step's nth read, write or close
    long bytes = -1;  // bytes a short write moves
    std::string name;
};

const std::string Probe = support::composeBarcode(
    {{"RG", {"RBT20240918", "VAL2019", "RBLUSIL"}}, {"VH", {"VAKTOYT", "VAL2019"}}});

std::vector<FileStep> fileSession() {
    const Step probe = edit("probe", Probe);
    return {
        {firstStart(), FileOp::Defaults, ""},
        {probe, FileOp::None, ""},
        {restart(), FileOp::Load, ""},
        {probe, FileOp::None, ""},
        {program("#DEACTIVATE#"), FileOp::FlagRewrite, DisableNotSaved},
        {probe, FileOp::None, ""},
        {program("#ACTIVATE#"), FileOp::FlagRewrite, EnableNotSaved},
        {probe, FileOp::None, ""},
        {program("[F28X0ES2CF26S2CF22X01]"), FileOp::Save, ""},
        {probe, FileOp::None, ""},
        {program("#START#"), FileOp::None, ""},
        {program("F7A"), FileOp::None, ""},
        {program("S09"), FileOp::None, ""},
        {program("F28"), FileOp::None, ""},
        {program("X10"), FileOp::None, ""},
        {program("#END#"), FileOp::Save, ""},
        {probe, FileOp::None, ""},
        {restart(), FileOp::Load, ""},
        {probe, FileOp::None, ""},
    };
}

struct Counts {
    int reads = 0;
    int writes = 0;
    int closes = 0;
};

// Runs a step with counters that never fire, to count the file operations it makes.
Counts counted(tarvel::Host& host, const Step& step, Seen* seen) {
    constexpr int Never = 1 << 30;
    host.faults.fail_read = host.faults.fail_write = host.faults.fail_close = Never;
    *seen = run(host, step);
    Counts counts{Never - host.faults.fail_read, Never - host.faults.fail_write,
                  Never - host.faults.fail_close};
    host.faults = tarvel::Faults{};
    return counts;
}

void inject(tarvel::Host& host, const Cut& cut, FileOp op) {
    switch (cut.fault) {
        case Fault::Open:
            host.faults.fail_open_read = op == FileOp::Load;
            host.faults.fail_open_write = op == FileOp::Save || op == FileOp::Defaults;
            host.faults.fail_open_readwrite = op == FileOp::FlagRewrite;
            break;
        case Fault::Read:
            host.faults.fail_read = cut.nth;
            break;
        case Fault::Write:
            host.faults.fail_write = cut.nth;
            break;
        case Fault::ShortWrite:
            host.faults.short_write = cut.nth;
            host.faults.short_write_bytes = cut.bytes;
            break;
        case Fault::Close:
            host.faults.fail_close = cut.nth;
            break;
    }
}

TEST(FileFaultSweep, EveryFileOperationFailsInTurn) {
    const std::vector<FileStep> session = fileSession();

    // The session without faults: what each step showed, the file after it, its operations.
    std::vector<Seen> clean;
    std::vector<std::optional<std::string>> fileAfter;
    std::vector<Cut> cuts;
    {
        tarvel::Host host;
        for (std::size_t i = 0; i < session.size(); ++i) {
            const FileStep& s = session[i];
            Seen seen;
            const Counts c = counted(host, s.step, &seen);
            clean.push_back(seen);
            fileAfter.push_back(host.read_file(ConfigFile));
            const std::string name = "step " + std::to_string(i) + " (" + s.step.name + "): ";
            switch (s.op) {
                case FileOp::None:
                    EXPECT_EQ(c.reads + c.writes + c.closes, 0) << name;
                    continue;
                case FileOp::Load:
                    EXPECT_GE(c.reads, 1) << name;
                    EXPECT_EQ(c.writes, 0) << name;
                    break;
                default:
                    EXPECT_EQ(c.reads, 0) << name;
                    EXPECT_EQ(c.writes, 1) << name;
                    break;
            }
            EXPECT_EQ(c.closes, 1) << name;
            cuts.push_back({i, Fault::Open, 1, -1, name + "the open fails"});
            for (int k = 1; k <= c.reads; ++k) {
                cuts.push_back(
                    {i, Fault::Read, k, -1, name + "read " + std::to_string(k) + " fails"});
            }
            for (int k = 1; k <= c.writes; ++k) {
                cuts.push_back({i, Fault::Write, k, -1, name + "the write fails"});
                // The bytes the write asks for: the flag, or the whole file.
                const long size =
                    s.op == FileOp::FlagRewrite ? 1L : static_cast<long>(fileAfter.back()->size());
                for (const long bytes : std::set<long>{0L, 1L, size - 1}) {
                    if (bytes < size) {
                        cuts.push_back({i, Fault::ShortWrite, k, bytes,
                                        name + "the write moves " + std::to_string(bytes) + " of " +
                                            std::to_string(size) + " bytes"});
                    }
                }
            }
            cuts.push_back({i, Fault::Close, 1, -1, name + "the close fails"});
        }
    }
    ASSERT_GE(cuts.size(), 20u);

    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const FileStep& faulted = session[cut.step];
        tarvel::Host host;
        for (std::size_t i = 0; i < cut.step; ++i) {
            run(host, session[i].step);
        }
        const std::optional<std::string> before = host.read_file(ConfigFile);
        inject(host, cut, faulted.op);
        const Seen seen = run(host, faulted.step);
        host.faults = tarvel::Faults{};
        const std::optional<std::string> file = host.read_file(ConfigFile);
        const std::optional<std::string>& saved = fileAfter[cut.step];
        // The probe after the step shows the state in memory.
        const Seen probe = run(host, session[cut.step + 1].step);
        const Seen& cleanProbe = clean[cut.step + 1];

        // What the file holds after the fault.
        std::optional<std::string> expectedFile = saved;
        switch (cut.fault) {
            case Fault::Open:
                expectedFile = before;
                break;
            case Fault::Read:
            case Fault::Close:
                break;
            case Fault::Write:
                // The open for writing has emptied the file; a flag rewrite leaves it whole.
                expectedFile = faulted.op == FileOp::FlagRewrite ? before : std::string();
                break;
            case Fault::ShortWrite:
                expectedFile = faulted.op == FileOp::FlagRewrite
                                   ? before
                                   : std::optional<std::string>(
                                         saved->substr(0, static_cast<std::size_t>(cut.bytes)));
                break;
        }

        switch (faulted.op) {
            case FileOp::Defaults:
                // Start-up goes on with the defaults in memory, whatever became of the file.
                EXPECT_EQ(seen.result, 0);
                EXPECT_EQ(seen.console, clean[cut.step].console + SaveFailed);
                EXPECT_EQ(file, cut.fault == Fault::Open ? std::nullopt : expectedFile);
                EXPECT_EQ(probe, cleanProbe);
                break;
            case FileOp::Save:
            case FileOp::FlagRewrite: {
                // Refused with the error beep; memory keeps the new state.
                const std::string line = faulted.op == FileOp::Save ? SaveFailed : faulted.refusal;
                EXPECT_EQ(seen.result, -1);
                EXPECT_EQ(seen.console, clean[cut.step].console + line);
                EXPECT_EQ(seen.beeps, std::vector<std::string>{"error"});
                EXPECT_EQ(file, expectedFile);
                EXPECT_EQ(probe, cleanProbe);
                break;
            }
            case FileOp::Load:
                EXPECT_EQ(seen.result, 0);
                EXPECT_EQ(file, cut.fault == Fault::Open
                                    ? std::optional<std::string>("1" + DefaultFormat)
                                    : before);
                if (cut.fault == Fault::Open) {
                    // Taken for a missing file: the defaults are installed and written over it.
                    EXPECT_EQ(seen.console, clean[0].console);
                    EXPECT_EQ(probe, clean[1]);
                } else if (cut.fault == Fault::Read && cut.nth == 1) {
                    // Nothing read: an empty file, so the plug-in starts disabled with no
                    // format, and the file is left for the next start.
                    EXPECT_NE(seen.console.find("Is_Plugin_Enabled = 0 \r\n"), std::string::npos)
                        << seen;
                    EXPECT_EQ(probe.result, -1);
                    EXPECT_EQ(probe.console, EditLine + support::EditNotEnabled);
                } else {
                    // The read that would find the end of the file, or the close: no effect.
                    EXPECT_EQ(seen, clean[cut.step]);
                    EXPECT_EQ(probe, cleanProbe);
                }
                break;
            case FileOp::None:
                break;
        }
        EXPECT_EQ(host.heap_in_use(), 0u);
        EXPECT_TRUE(host.take_violations().empty());
    }
}

}  // namespace
}  // namespace robustness
