// The configuration file at start-up: defaults, odd files, and failures to read or create it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/module_fixture.h"

namespace {

using support::Banner;
using support::composeBarcode;
using support::ConfigFile;
using support::enabledLine;
using support::text;

constexpr char JournalFile[] = "VellAAMVAJournal";

const std::string DefaultFormat =
    "F01S09F04S09F03S09F25S09F26S09F24S09F32S09F34S09F35S09F4DS09F54S09F55S09F59S09F5DS09F79S09"
    "F7AS09F72S09F7FS09F7E";
const std::string Barcode = composeBarcode({{"RG", {"RBT1"}}});

class ConfigurationStore : public support::ModuleFixture {
  protected:
    // Loads the plug-in on whatever file the host holds and returns start-up's console.
    std::string load() {
        EXPECT_TRUE(host.load()) << host.lastError();
        EXPECT_EQ(host.initResult(), 0);
        return host.takeConsole();
    }
    // What the loaded plug-in makes of the registration barcode.
    tarvel::EditResult edit() {
        tarvel::EditResult r = host.dataEdit(Barcode);
        host.takeConsole();
        return r;
    }
};

TEST_F(ConfigurationStore, FirstStartInstallsAndSavesTheDefaults) {
    host.removeFile(ConfigFile);
    EXPECT_EQ(load(), Banner);
    EXPECT_EQ(host.readFile(ConfigFile), "1" + DefaultFormat);
    EXPECT_EQ(host.readFile(ConfigFile)->size(), 112u);
    EXPECT_EQ(edit().result, 0);  // enabled
    // The next start reads what the first one wrote.
    ASSERT_TRUE(host.restart());
    EXPECT_EQ(host.takeConsole(), Banner + enabledLine(1));
    EXPECT_EQ(host.readFile(ConfigFile)->size(), 112u);
}

// Each file loads as it stands, on a scanner that has never had a journal (a file written
// before it, or provisioned) and on one whose journal records a completed save (the file
// replaced from outside after it): the journal never brings an older configuration back.
TEST_F(ConfigurationStore, FilesAsTheyAreLoaded) {
    struct Case {
        const char* name;
        std::string file;
        int flag;
        std::string output;  // of the barcode, when enabled
    } cases[] = {
        {"enabled with a format", "1S41H00", 1, "AAAMVA"},
        {"disabled with a format", "0S41H00", 0, ""},
        {"leading T dropped", "1TS41", 1, "A"},
        {"leading V dropped", "1VS41", 1, "A"},
        {"flag alone", "1", 1, ""},
        {"marker alone", "1T", 1, ""},
        {"empty file", "", 0, ""},
        {"flag not a digit", "YS41", 0, ""},
        {"flag 7 counts as disabled", "7S41", 7, ""},
        {"zero byte ends the format", std::string("1S41\0S42", 8), 1, "A"},
    };
    for (const bool afterSave : {false, true}) {
        for (const Case& c : cases) {
            const std::string name =
                std::string(c.name) + (afterSave ? ", replaced after a save" : ", no journal");
            host.removeFile(JournalFile);
            if (afterSave) {
                start("1");
                ASSERT_EQ(host.programmingBarcode("[S42S42]"), 0);
                host.unload();
                host.takeConsole();
                ASSERT_TRUE(host.readFile(JournalFile).has_value());
            }
            const std::optional<std::string> journal = host.readFile(JournalFile);
            host.writeFile(ConfigFile, c.file);
            EXPECT_EQ(load(), Banner + enabledLine(c.flag)) << name;
            const tarvel::EditResult r = edit();
            if (c.flag == 1 && !c.output.empty()) {
                EXPECT_EQ(text(r.data), c.output) << name;
            } else if (c.flag == 1) {
                EXPECT_TRUE(r.untouched) << name << ": empty format";
            } else {
                EXPECT_EQ(r.result, -1) << name << ": disabled";
            }
            // Loading never rewrites the file, nor the journal.
            EXPECT_EQ(host.readFile(ConfigFile), c.file) << name;
            EXPECT_EQ(host.readFile(JournalFile), journal) << name;
            host.unload();
        }
    }
}

// A journal made by hand: state, the CRC-32 of everything from the length on (both
// little-endian), the length `declared`, then `image`.
std::string journal(char state, std::uint32_t declared, const std::string& image) {
    std::string tail{static_cast<char>(declared), static_cast<char>(declared >> 8)};
    tail += image;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : tail) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1u ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    crc = ~crc;
    std::string head{state};
    for (int shift = 0; shift < 32; shift += 8) {
        head += static_cast<char>(crc >> shift);
    }
    return head + tail;
}

// A journal under way is acted on only when it is whole and its CRC matches: otherwise
// "VellAAMVACodes" loads as it stands, and neither file is rewritten.
TEST_F(ConfigurationStore, OnlyAWholeMatchingJournalUnderWayReplacesTheFile) {
    const std::string file = "1S41";
    const std::string image = "0S42S42";
    struct Case {
        const char* name;
        std::string journal;
        bool taken;
    } cases[] = {
        {"whole and matching", journal('P', 7, image), true},
        {"done", journal('D', 7, image), false},
        {"one image byte changed after the CRC",
         [&] {
             std::string j = journal('P', 7, image);
             j[9] = '3';
             return j;
         }(),
         false},
        {"CRC matches, length one short", journal('P', 6, image), false},
        {"CRC matches, length one long", journal('P', 8, image), false},
    };
    for (const Case& c : cases) {
        host.writeFile(ConfigFile, file);
        host.writeFile(JournalFile, c.journal);
        EXPECT_EQ(load(), Banner + enabledLine(c.taken ? 0 : 1)) << c.name;
        EXPECT_EQ(host.readFile(ConfigFile), c.taken ? image : file) << c.name;
        if (c.taken) {
            EXPECT_EQ(host.readFile(JournalFile), "D" + c.journal.substr(1)) << c.name;
        } else {
            EXPECT_EQ(host.readFile(JournalFile), c.journal) << c.name;
            EXPECT_EQ(text(edit().data), "A") << c.name;
        }
        host.unload();
    }
}

// A format longer than any programming can build is cut to 166 whole tokens.
TEST_F(ConfigurationStore, OverlongFormatIsCutToWholeTokens) {
    std::string format;
    for (int i = 0; i < 300; ++i) {
        format += "S41";
    }
    host.writeFile(ConfigFile, "1" + format);
    load();
    const tarvel::EditResult r = edit();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(text(r.data), std::string(166, 'A'));
}

TEST_F(ConfigurationStore, DefaultsServeFromMemoryWhenTheFileCannotBeCreated) {
    host.removeFile(ConfigFile);
    host.faults.failOpenWrite = true;
    EXPECT_EQ(load(), Banner + support::SaveFailed);
    EXPECT_FALSE(host.readFile(ConfigFile).has_value());
    EXPECT_EQ(edit().result, 0);
    // The next start installs them again and, the file system healthy, saves them.
    host.faults.failOpenWrite = false;
    ASSERT_TRUE(host.restart());
    EXPECT_EQ(host.readFile(ConfigFile), "1" + DefaultFormat);
}

TEST_F(ConfigurationStore, RefusedRegistrationReadsNothing) {
    host.removeFile(ConfigFile);
    host.faults.failRegister = true;
    host.load();
    EXPECT_EQ(host.initResult(), -1);
    EXPECT_EQ(host.takeConsole(), Banner + "Morvantic_QVD - Plug-in APIs Registration Failed.\r\n");
    EXPECT_FALSE(host.readFile(ConfigFile).has_value());
}

TEST_F(ConfigurationStore, VersionEntryPoint) {
    start("1");
    for (std::int32_t value : {0, 1, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(host.getVersion(value), 0);
        EXPECT_EQ(host.takeConsole(), "\r\nTarvelPluginGetVersion\r\n");
    }
}

}  // namespace
