// Power lost after every byte of every save of a session, and what the next start-up loads.
// A full save opens the file for writing, which empties it, and writes the flag digit and the
// format in one call; a flag rewrite writes the one digit into the existing file. The outcomes
// are written to docs/power-loss.md; the test fails when that file is not what it generates
// (VELL_UPDATE_DOCS=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "aamva/header.h"
#include "config/store.h"
#include "config/token.h"
#include "host.h"
#include "plugin/host.h"
#include "plugin/plugin.h"
#include "robustness/session.h"
#include "support/linked_plugin.h"

namespace robustness {
namespace {

const std::string DocPath = std::string(VELL_SOURCE_DIR) + "/docs/power-loss.md";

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

struct Outcome {
    std::string file;  // on the file system when power came back
    int flag;          // loaded at the next start-up
    std::string format;
};

// Runs the session up to the save, loses power after `budget` bytes of it (-1: never), and
// starts the plug-in again from what the file system holds.
Outcome powerLoss(const Save& save, long budget, std::string* image, std::string* previous) {
    tarvel::Host host;
    host.remove_file(ConfigFile);
    if (!save.saving.empty()) {
        startLinked(host);
        for (const std::string& barcode : save.before) {
            EXPECT_EQ(host.programming_barcode(barcode), 0) << barcode;
        }
    }
    *previous = host.read_file(ConfigFile).value_or("<none>");
    host.faults.write_budget = budget;
    if (save.saving.empty()) {
        startLinked(host);
    } else {
        host.programming_barcode(save.saving);
    }
    // What the save meant to write: the flag and the format as memory holds them.
    *image = std::string(1, Is_Plugin_Enabled == 1 ? '1' : '0');
    if (!save.flagOnly) {
        *image += std::string(Format_String, Format_Index);
    }
    host.faults = tarvel::Faults{};
    Outcome outcome;
    outcome.file = host.read_file(ConfigFile).value_or("<none>");
    startLinked(host);
    outcome.flag = Is_Plugin_Enabled;
    outcome.format.assign(Format_String, Format_Index);
    EXPECT_TRUE(host.take_violations().empty());
    return outcome;
}

std::string shown(const std::string& bytes) {
    if (bytes == "<none>") {
        return "no file";
    }
    if (bytes.empty()) {
        return "(empty)";
    }
    std::string out = "`";
    if (bytes.size() > 12) {
        out += "…" + bytes.substr(bytes.size() - 9);
    } else {
        out += bytes;
    }
    return out + "` (" + std::to_string(bytes.size()) + ")";
}

// What the scanner does with what was loaded, in the user's terms.
std::string meaning(const Outcome& o, const std::string& image, const std::string& previous,
                    bool flagOnly) {
    if (flagOnly) {
        return o.file == previous ? "the file as before the command: the old flag" : "the new flag";
    }
    if (o.file.empty()) {
        return "disabled, no format: the file is empty";
    }
    const std::string format = image.substr(1);
    if (o.format == format) {
        return o.flag == 1 ? "as saved" : "as saved (disabled)";
    }
    const std::string state = o.flag == 1 ? "enabled" : "disabled";
    if (o.format.empty()) {
        return state + " with no format: barcodes come back unedited";
    }
    const std::size_t whole = o.format.size() / 3;
    const std::size_t cut = o.format.size() % 3;
    std::string text = state + " with " + std::to_string(whole) + " of " +
                       std::to_string(format.size() / 3) + " tokens";
    if (cut != 0) {
        // The engine reads the missing characters as zero bytes, which end the value.
        const std::string part = o.format.substr(whole * 3);
        const char value[2] = {part.size() > 1 ? part[1] : '\0', '\0'};
        text += " and the cut token `" + part + "`, read as `" + part[0] + hex2(tokenValue(value)) +
                "`";
    }
    return text;
}

TEST(PowerLoss, EveryByteOfEverySave) {
    std::string doc =
        "# Power loss while the configuration is saved\n\n"
        "The plug-in keeps its enabled flag and its format in the file \"VellAAMVACodes\": the\n"
        "flag as one digit, then the format bytes. A full save (the defaults at the first\n"
        "start-up, \"#END#\", an accepted single-code programming barcode) opens the file for\n"
        "writing, which empties it, and writes the flag and the format in one call; "
        "\"#ACTIVATE#\"\n"
        "and \"#DEACTIVATE#\" write the flag digit alone into the existing file. Below, power is\n"
        "lost after each byte of each save of one session (the host takes that many bytes of the\n"
        "write and no more), then the scanner starts again from what is on its file system.\n\n"
        "Formats are shown by their last bytes and their length. A cut token is a last token\n"
        "with one or two of its three characters: the data-edit engine reads the missing ones as\n"
        "zeros. A save that does not complete reports \"Failed to write data\" (a flag rewrite:\n"
        "\"Failed to write Plug-in Enable/Disable information\"), with the error beep for a\n"
        "programming barcode, when the scanner still runs to show it.\n\n"
        "Generated by the test `PowerLoss.EveryByteOfEverySave` "
        "(tests/robustness/power_loss_test.cpp);\n"
        "`VELL_UPDATE_DOCS=1 build/dev/tests/vell_tests --gtest_filter=PowerLoss.*` writes it "
        "again.\n"
        "\n## In short\n\n"
        "- Once a full save has begun, the format saved before it is gone: the file holds a "
        "prefix\n"
        "  of the new image, and the next start-up loads that prefix as it stands.\n"
        "- Power lost before the first byte leaves an empty file: the scanner starts disabled "
        "with\n"
        "  no format (\"#ACTIVATE#\" and programming bring it back). After the first byte the new\n"
        "  flag is in place and the format is the part of the new one that was written.\n"
        "- A prefix that ends inside a token leaves a cut last token, which the data-edit engine\n"
        "  reads with zeros for its missing characters: `F2` acts as `F02`, a cut separator emits "
        "a\n"
        "  zero code unit.\n"
        "- A flag rewrite is one byte: power lost before it leaves the file, flag and format as "
        "they\n"
        "  were; after it, the new flag with the format untouched.\n"
        "- An interrupted save at the first start-up does not bring the defaults back at the next\n"
        "  one: a file exists, so its prefix is loaded.\n";

    for (const Save& save : saves()) {
        std::string image;
        std::string previous;
        const Outcome complete = powerLoss(save, -1, &image, &previous);
        EXPECT_EQ(complete.file, save.flagOnly ? image + previous.substr(1) : image) << save.name;
        doc += "\n## " + save.name + "\n\nThe file before: " + shown(previous) +
               "; the save writes " + (save.flagOnly ? "the flag `" + image + "`" : shown(image)) +
               ".\n\n| Power lost after | File afterwards | Flag loaded | Format loaded | "
               "What the scanner does |\n|---|---|---|---|---|\n";
        const long size = static_cast<long>(image.size());
        for (long budget = 0; budget <= size; ++budget) {
            SCOPED_TRACE(save.name + ", power lost after " + std::to_string(budget) + " bytes");
            const Outcome o =
                budget == size ? complete : powerLoss(save, budget, &image, &previous);
            // A full save leaves the bytes that reached the file, and the next start loads
            // them as they are; a flag rewrite that did not reach the file leaves it whole.
            std::string expectedFile = image.substr(0, static_cast<std::size_t>(budget));
            if (save.flagOnly) {
                expectedFile = budget == 0 ? previous : image + previous.substr(1);
            }
            EXPECT_EQ(o.file, expectedFile);
            EXPECT_EQ(o.flag, expectedFile.empty() ? 0 : expectedFile[0] - '0');
            EXPECT_EQ(o.format, expectedFile.empty() ? "" : expectedFile.substr(1));
            const std::string after = budget == size ? "the whole save"
                                      : budget == 1  ? "1 byte"
                                                     : std::to_string(budget) + " bytes";
            doc += "| " + after + " | " + shown(o.file) + " | " + std::to_string(o.flag) + " | " +
                   shown(o.format) + " | " + meaning(o, image, previous, save.flagOnly) + " |\n";
        }
    }

    if (std::getenv("VELL_UPDATE_DOCS") != nullptr) {
        std::ofstream(DocPath, std::ios::binary) << doc;
    }
    std::ifstream in(DocPath, std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, doc) << DocPath << " is not what the test generates; "
                              << "VELL_UPDATE_DOCS=1 writes it again";
}

}  // namespace
}  // namespace robustness
