// Power lost after every byte of every write of a session's saves, and lost again after every
// byte of the start-up that follows some of them; what the start-up that completes loads. The
// promise: the configuration as it was before the interrupted operation or as it would be
// after it, flag and format whole, and no start-up after that one changes it again. The
// outcomes are written to docs/power-loss.md; the test fails when that file is not what it
// generates (VELL_UPDATE_DOCS=1 rewrites it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aamva/header.h"
#include "config/store.h"
#include "host.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"
#include "robustness/sweep.h"
#include "support/compiled_format.h"
#include "support/linked_plugin.h"
#include "support/run_program.h"

namespace robustness {
namespace {

const std::string DocPath = std::string(VELL_SOURCE_DIR) + "/docs/power-loss.md";
constexpr char JournalFile[] = "VellAAMVAJournal";

// Files in memory: the sweep starts the plug-in some thousands of times.
tarvel::HostOptions inMemory() {
    tarvel::HostOptions options;
    options.fileSystem = tarvel::FileSystem::Memory;
    return options;
}

void startLinked(tarvel::Host& host) {
    ASSERT_EQ(support::startLinkedPlugin(host), 0);
}

struct Save {
    std::string name;
    std::vector<std::string> before;  // programming barcodes scanned before the saving one
    std::string saving;               // the saving barcode; empty: the first start-up
    bool flagOnly = false;
};

// The saves of a session, in order; each starts from what the ones before left.
std::vector<Save> saves() {
    return {
        {"first start-up: the defaults", {}, "", false},
        {"#DEACTIVATE#", {}, "#DEACTIVATE#", true},
        {"#ACTIVATE#", {"#DEACTIVATE#"}, "#ACTIVATE#", true},
        {"[F26X0ES2CF7AS2CF22X01]", {}, "[F26X0ES2CF7AS2CF22X01]", false},
        {"#END# after #START# F01 S09 F04", {"#START#", "F01", "S09", "F04"}, "#END#", false},
        {"#END# after #START# alone", {"#START#"}, "#END#", false},
    };
}

struct Configuration {
    int flag = 0;
    std::string format;
    bool operator==(const Configuration& o) const { return flag == o.flag && format == o.format; }
};

std::string shown(const std::string& bytes) {
    if (bytes.empty()) {
        return "(empty)";
    }
    return "`" + (bytes.size() > 12 ? "…" + bytes.substr(bytes.size() - 9) : bytes) + "` (" +
           std::to_string(bytes.size()) + ")";
}

std::string shown(const Configuration& c) {
    return (c.flag == 1 ? "enabled, " : "disabled, ") + shown(c.format);
}

struct Files {
    std::optional<std::string> codes;
    std::optional<std::string> journal;
    bool operator==(const Files& o) const { return codes == o.codes && journal == o.journal; }
};

Files files(const tarvel::Host& host) {
    return {host.readFile(ConfigFile), host.readFile(JournalFile)};
}

// Starts the plug-in (a restart when it ran before), with power lost after `budget` bytes
// written (-1: never); the configuration it loaded.
Configuration start(tarvel::Host& host, long budget) {
    host.faults.writeBudget = budget;
    startLinked(host);
    host.faults = tarvel::Faults{};
    host.takeConsole();
    EXPECT_EQ(support::compiledFormatMismatch(), "") << "after a start-up";
    return {Is_Plugin_Enabled, std::string(Format_String, Format_Index)};
}

// What one interrupted save leaves.
struct Cut {
    Files after;         // on the file system when power came back
    Files settled;       // after the start-up that completed
    Configuration next;  // what that start-up loaded
};

// Runs the session up to the save and loses power after `budget` bytes of its writes (-1:
// never), then after `again` bytes of the start-up that follows (-1: never); a start-up that
// was cut is followed by one that completes.
Cut powerLoss(const Save& save, long budget, long again = -1) {
    tarvel::Host host(inMemory());
    host.removeFile(ConfigFile);
    if (save.saving.empty()) {
        start(host, budget);
    } else {
        start(host, -1);
        for (const std::string& barcode : save.before) {
            EXPECT_EQ(host.programmingBarcode(barcode), 0) << barcode;
        }
        host.faults.writeBudget = budget;
        host.programmingBarcode(save.saving);
        host.faults = tarvel::Faults{};
        EXPECT_EQ(support::compiledFormatMismatch(), "") << "after a cut save";
    }
    Cut cut;
    cut.after = files(host);
    cut.next = start(host, again);
    if (again >= 0) {
        cut.next = start(host, -1);
    }
    cut.settled = files(host);
    // Settled: a further start loads the same and writes nothing.
    EXPECT_EQ(start(host, -1), cut.next);
    EXPECT_EQ(files(host), cut.settled);
    EXPECT_TRUE(host.takeViolations().empty());
    return cut;
}

// A host whose file system holds these files.
void place(tarvel::Host& host, const Files& on) {
    host.removeFile(ConfigFile);
    for (const auto& [name, bytes] :
         {std::pair{ConfigFile, on.codes}, std::pair{JournalFile, on.journal}}) {
        if (bytes) {
            host.writeFile(name, *bytes);
        }
    }
}

// Bytes a start-up writes when it runs on these files.
long bytesWritten(const Files& on) {
    tarvel::Host host(inMemory());
    place(host, on);
    constexpr long Plenty = 1L << 20;
    host.faults.writeBudget = Plenty;
    startLinked(host);
    return Plenty - host.faults.writeBudget;
}

// The operation's writes in order, as the clean run makes them: the journal (as written, under
// way), the configuration file, the done mark; a flag rewrite's one byte.
struct Write {
    std::string what;
    std::string bytes;
};

// One cut point in words, by the write it falls in.
struct Point {
    std::size_t write;  // index into the writes; writes.size(): after them all
    long done;          // bytes of that write that reached the file
};

Point pointOf(const std::vector<Write>& writes, long budget) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const long size = static_cast<long>(writes[i].bytes.size());
        if (budget < size) {
            return {i, budget};
        }
        budget -= size;
    }
    return {writes.size(), 0};
}

std::string fileState(const std::optional<std::string>& bytes,
                      const std::optional<std::string>& before, const std::string& whole,
                      const std::string& wholeName) {
    if (!bytes) {
        return "none";
    }
    if (*bytes == whole) {
        return wholeName;
    }
    if (bytes == before) {
        return "as before";
    }
    return whole.compare(0, bytes->size(), *bytes) == 0 ? "cut" : "other";
}

// Consecutive cut points that read alike become one row.
struct Rows {
    std::string text;
    std::string pending;  // the row being gathered, without its range
    long first = 0, last = 0, size = 0;
    std::string where;

    void add(const std::string& place, long done, long size_, const std::string& rest) {
        if (place == where && rest == pending && done == last + 1) {
            last = done;
            return;
        }
        flush();
        where = place;
        pending = rest;
        first = last = done;
        size = size_;
    }
    void flush() {
        if (where.empty()) {
            return;
        }
        std::string range;
        if (size < 0) {
            range = where;
        } else {
            range = where + ", after " +
                    (first == last ? std::to_string(first)
                                   : std::to_string(first) + " to " + std::to_string(last)) +
                    " of " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
        }
        text += "| " + range + " | " + pending + " |\n";
        where.clear();
    }
};

TEST(PowerLoss, EveryByteOfEverySaveAndOfTheStartUpAfterIt) {
    std::string doc =
        "# Power loss while the configuration is saved\n\n"
        "The plug-in keeps its enabled flag and its format in the file \"VellAAMVACodes\": the\n"
        "flag as one digit, then the format bytes, nothing else, as it always has. Beside it\n"
        "the plug-in keeps a second file of its own, the journal \"VellAAMVAJournal\", so that\n"
        "power lost at any byte of any write leaves the scanner, at the next start that\n"
        "completes, with the configuration as it was before the interrupted operation or as it\n"
        "would be after it: flag and format whole, exactly one of the two.\n\n"
        "Generated by the test `PowerLoss.EveryByteOfEverySaveAndOfTheStartUpAfterIt`\n"
        "(tests/robustness/power_loss_test.cpp); `VELL_UPDATE_DOCS=1 build/dev/tests/vell_tests\n"
        "--gtest_filter=PowerLoss.*` writes it again.\n\n"
        "## How\n\n"
        "The host offers open, read, write, seek, close and file status: no rename, no delete.\n"
        "A full save (the defaults at the first start-up, \"#END#\", an accepted single-code\n"
        "programming barcode) makes three writes, each with its own open and close:\n\n"
        "1. The journal, opened for writing (which empties it), in one write: the state byte\n"
        "   `P` (under way), the CRC-32 of the rest (4 bytes, little-endian), the image's\n"
        "   length (2 bytes, little-endian), then the image: exactly the bytes the\n"
        "   configuration file is to hold. If this fails, \"VellAAMVACodes\" is not opened.\n"
        "2. \"VellAAMVACodes\", opened for writing, in one write of the image, as before.\n"
        "3. The journal's first byte rewritten to `D` (done), one byte at offset 0.\n\n"
        "At start-up the journal is read first. Only a whole journal marked `P` (its length\n"
        "and CRC-32 right) is acted on: it means that power was lost after the journal was\n"
        "written and before \"VellAAMVACodes\" was known to be whole, so the image in the\n"
        "journal is the configuration; \"VellAAMVACodes\" is written again from it (and the\n"
        "journal marked `D`) before the configuration is loaded. A cut journal, a journal marked\n"
        "`D`, or none at all leaves the start-up exactly as it always was: \"VellAAMVACodes\" is\n"
        "read as it stands, or, when there is none, the defaults are installed and saved.\n\n"
        "- Cut inside the journal's write: the journal is cut, \"VellAAMVACodes\" untouched, the\n"
        "  old configuration stands. At the first start-up there is no file yet, so the next\n"
        "  start installs and saves the defaults as if it were the first.\n"
        "- Cut anywhere after the journal is whole: the next start rewrites \"VellAAMVACodes\"\n"
        "  from it and has the new configuration. A cut during that rewrite leaves the journal\n"
        "  still `P`, and the start after it does the same again.\n"
        "- \"#ACTIVATE#\" and \"#DEACTIVATE#\" write the flag digit alone at offset 0 of\n"
        "  \"VellAAMVACodes\", one byte: before it the old flag, after it the new one.\n"
        "- A file written before the journal existed, or put on the scanner from outside (the\n"
        "  simulator's `config` step, a provisioning tool), loads as it stands: the journal is\n"
        "  absent or marked `D`. Only a file replaced while a journal is still `P` (power lost\n"
        "  during a save, and the file replaced before the next start) is written over.\n"
        "- Failures other than power loss report as they always did (\"Failed to write data\",\n"
        "  the error beep for a programming barcode). A journal that could not be written leaves\n"
        "  \"VellAAMVACodes\" untouched; a failure after it leaves the journal `P`, so the next\n"
        "  start completes the save. A start-up whose rewrite fails loads the journal's\n"
        "  configuration all the same and reports \"Failed to write data\". (One case this\n"
        "  leaves: after such a failure, a flag command in the same session is not in the\n"
        "  journal, and the start that completes the save brings back the save's flag.)\n\n"
        "Below, the host takes the given number of bytes of the operation's writes; the write\n"
        "that would carry one more fails, and from then on every file operation fails, as on a\n"
        "scanner whose power is gone, until the scanner starts again from what is on its file\n"
        "system. The simulator's step `power-cut N` does the same (`tarvel-sim --help`).\n"
        "Formats are shown by their last bytes and their length. \"Files afterwards\" tells\n"
        "\"VellAAMVACodes\" / the journal: none, as before, cut (a prefix of what was being\n"
        "written, possibly empty), whole, under way (whole, marked `P`) or done.\n";

    for (const Save& save : saves()) {
        SCOPED_TRACE(save.name);
        // The clean run: what the operation writes, the configurations before and after it
        // (before a first start-up there is none: the next start has the defaults). The
        // linked plug-in's memory is one, so the configuration before is read first.
        Configuration old{1, DefaultFormat};
        if (!save.saving.empty()) {
            tarvel::Host other(inMemory());
            other.removeFile(ConfigFile);
            start(other, -1);
            for (const std::string& barcode : save.before) {
                other.programmingBarcode(barcode);
            }
            old = start(other, -1);
        }
        tarvel::Host host(inMemory());
        host.removeFile(ConfigFile);
        if (!save.saving.empty()) {
            start(host, -1);
            for (const std::string& barcode : save.before) {
                host.programmingBarcode(barcode);
            }
        }
        const Files before = files(host);
        Configuration now;
        if (save.saving.empty()) {
            now = start(host, -1);
        } else {
            host.programmingBarcode(save.saving);
            now = {Is_Plugin_Enabled == 1 ? 1 : 0, std::string(Format_String, Format_Index)};
        }
        const Files saved = files(host);
        std::vector<Write> writes;
        if (save.flagOnly) {
            writes.push_back({"the flag byte", saved.codes->substr(0, 1)});
        } else {
            std::string journal = *saved.journal;
            journal[0] = 'P';
            writes.push_back({"the journal", journal});
            writes.push_back({"VellAAMVACodes", *saved.codes});
            writes.push_back({"the done mark", "D"});
        }
        long total = 0;
        for (const Write& w : writes) {
            total += static_cast<long>(w.bytes.size());
        }

        doc += "\n## " + save.name + "\n\nBefore: " +
               (save.saving.empty() ? std::string("no file (the defaults at the next start)")
                                    : shown(old)) +
               ". After: " + shown(now) + ". Writes: ";
        for (std::size_t i = 0; i < writes.size(); ++i) {
            doc += (i == 0 ? "" : ", then ") + writes[i].what + " (" +
                   std::to_string(writes[i].bytes.size()) + ")";
        }
        doc += ".\n\n| Power lost | Files afterwards | The next start has |\n|---|---|---|\n";
        Rows rows;
        std::vector<long> repairCuts;  // first cuts that leave the next start something to write
        for (long budget = 0; budget <= total; ++budget) {
            SCOPED_TRACE("power lost after " + std::to_string(budget) + " bytes");
            const Cut cut = powerLoss(save, budget == total ? -1 : budget);
            const Point at = pointOf(writes, budget);
            // The promise: old or new; and exactly which, by where the cut fell.
            const bool wantNew = save.flagOnly ? budget >= 1 : at.write >= 1;
            EXPECT_EQ(cut.next, wantNew ? now : old);
            EXPECT_TRUE(cut.next == now || cut.next == old);
            // Before a first start-up there is no configuration: both are the defaults.
            const std::string which = save.saving.empty() ? "the defaults"
                                      : cut.next == now   ? "the new"
                                                          : "the old";
            const std::string journal =
                fileState(cut.after.journal, before.journal, writes[0].bytes, "under way");
            std::string how = "read as it stands";
            if (!save.flagOnly && journal == "under way") {
                how = "rewritten from the journal";
            } else if (!cut.after.codes) {
                how = "installed and saved, as with no file";
            }
            EXPECT_EQ(cut.settled == cut.after, how == "read as it stands");
            const std::string state =
                fileState(cut.after.codes, before.codes, *saved.codes,
                          save.flagOnly ? "the new flag" : "whole") +
                (save.flagOnly ? ""
                               : " / " + (cut.after.journal == saved.journal ? "done" : journal));
            const std::string rest = state + " | " + which + ", " + how;
            if (at.write == writes.size()) {
                rows.add(
                    "never (the whole " + std::string(save.flagOnly ? "rewrite" : "save") + ")", 0,
                    -1, rest);
            } else {
                rows.add("in " + writes[at.write].what, at.done,
                         static_cast<long>(writes[at.write].bytes.size()), rest);
            }
            if (budget < total && bytesWritten(cut.after) > 0) {
                repairCuts.push_back(budget);
            }
        }
        rows.flush();
        doc += rows.text;

        // Lost again during the start-up after the first cut: at the start of each of the
        // operation's writes and halfway through it, and at every byte of that start-up.
        std::set<long> firstCuts;
        long offset = 0;
        for (const Write& w : writes) {
            const long size = static_cast<long>(w.bytes.size());
            for (const long b : {offset, offset + size / 2}) {
                if (std::find(repairCuts.begin(), repairCuts.end(), b) != repairCuts.end()) {
                    firstCuts.insert(b);
                }
            }
            offset += size;
        }
        if (firstCuts.empty()) {
            continue;
        }
        doc +=
            "\nPower lost again in the start-up after the cut, after every byte it writes:\n\n"
            "| Power lost first | The start-up after it writes | Lost again after | The start "
            "after that has |\n|---|---|---|---|\n";
        for (const long first : firstCuts) {
            SCOPED_TRACE("power lost first after " + std::to_string(first) + " bytes");
            const Cut once = powerLoss(save, first);
            const long repair = bytesWritten(once.after);
            std::set<std::string> outcomes;
            for (long again = 0; again < repair; ++again) {
                SCOPED_TRACE("and again after " + std::to_string(again) + " bytes");
                const Cut twice = powerLoss(save, first, again);
                // The start-up that was cut is done again in full by the next one.
                EXPECT_EQ(twice.next, once.next);
                EXPECT_EQ(twice.settled, once.settled);
                outcomes.insert(save.saving.empty() ? "the defaults"
                                : twice.next == now ? "the new"
                                                    : "the old");
            }
            const Point at = pointOf(writes, first);
            std::string outcome;
            for (const std::string& o : outcomes) {
                outcome += (outcome.empty() ? "" : " or ") + o;
            }
            doc += "| in " + writes[at.write].what + ", after " + std::to_string(at.done) +
                   " bytes | " + std::to_string(repair) + " bytes | any of 0 to " +
                   std::to_string(repair - 1) + " | " + outcome + " |\n";
        }
    }

    if (std::getenv("VELL_UPDATE_DOCS") != nullptr) {
        support::writeFile(DocPath, doc);
    }
    EXPECT_EQ(support::readFile(DocPath), doc) << DocPath << " is not what the test generates; "
                                               << "VELL_UPDATE_DOCS=1 writes it again";
}

}  // namespace
}  // namespace robustness
