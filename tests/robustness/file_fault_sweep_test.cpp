// Every operation on the configuration file and its journal failing in turn, in a session that
// creates the file, loads it, rewrites its flag twice and saves it twice: each open, read, write
// and close, and short writes. The step shows the documented line and beep, the file holds what
// the failure leaves in it, and memory holds what the configuration promises (the new state
// after a failed save or flag rewrite; the defaults, or a disabled plug-in, after a failed load).
//
// A full save makes three writes, each with its own open and close: the journal, the
// configuration file, the journal's done mark. A load reads the journal (one read that takes it
// whole, one that finds its end) before the configuration file. A failure in the journal's
// write leaves the configuration file untouched; one in the configuration file's write leaves
// it as it does without a journal; one in the mark leaves it saved whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "robustness/sweep.h"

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

// A load reads the journal first: one read that takes it whole, one that finds its end.
constexpr int JournalReads = 2;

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
    host.faults.failRead = host.faults.failWrite = host.faults.failClose = Never;
    *seen = run(host, step);
    Counts counts{Never - host.faults.failRead, Never - host.faults.failWrite,
                  Never - host.faults.failClose};
    host.faults = tarvel::Faults{};
    return counts;
}

void inject(tarvel::Host& host, const Cut& cut, FileOp op) {
    switch (cut.fault) {
        case Fault::Open:
            host.faults.failOpenRead = op == FileOp::Load;
            host.faults.failOpenWrite = op == FileOp::Save || op == FileOp::Defaults;
            host.faults.failOpenReadwrite = op == FileOp::FlagRewrite;
            break;
        case Fault::Read:
            host.faults.failRead = cut.nth;
            break;
        case Fault::Write:
            host.faults.failWrite = cut.nth;
            break;
        case Fault::ShortWrite:
            host.faults.shortWrite = cut.nth;
            host.faults.shortWriteBytes = cut.bytes;
            break;
        case Fault::Close:
            host.faults.failClose = cut.nth;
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
            fileAfter.push_back(host.readFile(ConfigFile));
            const std::string name = "step " + std::to_string(i) + " (" + s.step.name + "): ";
            if (s.op == FileOp::None) {
                EXPECT_EQ(c.reads + c.writes + c.closes, 0) << name;
                continue;
            }
            // The bytes each write asks for: the flag; or the journal (its 7-byte head and the
            // image), the whole file, the done mark.
            const long size = static_cast<long>(fileAfter.back()->size());
            const std::vector<long> writes = s.op == FileOp::Load ? std::vector<long>{}
                                             : s.op == FileOp::FlagRewrite
                                                 ? std::vector<long>{1L}
                                                 : std::vector<long>{7 + size, size, 1L};
            EXPECT_EQ(c.reads, s.op == FileOp::Load ? JournalReads + 2 : 0) << name;
            EXPECT_EQ(c.writes, static_cast<int>(writes.size())) << name;
            EXPECT_EQ(c.closes, s.op == FileOp::Load ? 2 : std::max(1, c.writes)) << name;
            cuts.push_back({i, Fault::Open, 1, -1, name + "the opens fail"});
            for (int k = 1; k <= c.reads; ++k) {
                cuts.push_back(
                    {i, Fault::Read, k, -1, name + "read " + std::to_string(k) + " fails"});
            }
            for (int k = 1; k <= c.writes; ++k) {
                const std::string nth = "write " + std::to_string(k);
                cuts.push_back({i, Fault::Write, k, -1, name + nth + " fails"});
                const long asked = writes[static_cast<std::size_t>(k - 1)];
                for (const long bytes : std::set<long>{0L, 1L, asked - 1}) {
                    if (bytes < asked) {
                        cuts.push_back({i, Fault::ShortWrite, k, bytes,
                                        name + nth + " moves " + std::to_string(bytes) + " of " +
                                            std::to_string(asked) + " bytes"});
                    }
                }
            }
            for (int k = 1; k <= c.closes; ++k) {
                cuts.push_back(
                    {i, Fault::Close, k, -1, name + "close " + std::to_string(k) + " fails"});
            }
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
        const std::optional<std::string> before = host.readFile(ConfigFile);
        inject(host, cut, faulted.op);
        const Seen seen = run(host, faulted.step);
        host.faults = tarvel::Faults{};
        const std::optional<std::string> file = host.readFile(ConfigFile);
        const std::optional<std::string>& saved = fileAfter[cut.step];
        // The probe after the step shows the state in memory.
        const Seen probe = run(host, session[cut.step + 1].step);
        const Seen& cleanProbe = clean[cut.step + 1];

        // What the file holds after the fault. In a full save the first write and close are
        // the journal's, the second the configuration file's, the third the done mark's.
        const bool fullSave = faulted.op == FileOp::Save || faulted.op == FileOp::Defaults;
        std::optional<std::string> expectedFile = saved;
        switch (cut.fault) {
            case Fault::Open:
                expectedFile = before;
                break;
            case Fault::Read:
                break;
            case Fault::Close:
                if (fullSave && cut.nth == 1) {
                    expectedFile = before;
                }
                break;
            case Fault::Write:
            case Fault::ShortWrite:
                if (faulted.op == FileOp::FlagRewrite || (fullSave && cut.nth == 1)) {
                    expectedFile = before;
                } else if (fullSave && cut.nth == 2) {
                    // The open for writing has emptied the file; the bytes moved are in it.
                    expectedFile = cut.fault == Fault::Write
                                       ? std::string()
                                       : saved->substr(0, static_cast<std::size_t>(cut.bytes));
                }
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
                } else if (cut.fault == Fault::Read && cut.nth == JournalReads + 1) {
                    // Nothing read of the configuration file: an empty file, so the plug-in
                    // starts disabled with no format, and the file is left for the next start.
                    // (A journal that cannot be read is passed over: it is marked done here.)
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
        EXPECT_EQ(host.heapInUse(), 0u);
        EXPECT_TRUE(host.takeViolations().empty());
    }
}

}  // namespace
}  // namespace robustness
