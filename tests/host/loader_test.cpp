// The host's loader: descriptor checks, start-up through init_plugin, registration, and
// restarts that really start the module afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "host.h"
#include "host/probes.h"
#include "loader.h"

namespace {

using hosttest::mentions;
using hosttest::probe;
using tarvel::Host;
namespace fs = std::filesystem;

// Drives a Host through loading, start-up, restart and unloading, and judges the outcome by what
// the host hands back: lastError, initResult, the console text and the recorded violations.
// Reading the console empties it, so the order of the takeConsole calls decides what a later
// comparison sees. The descriptor rules need no module: a Record holds the bytes of a good
// descriptor, one field is spoiled at a time, and descriptorFault has to name that field. Some
// tests load small probe modules in place of the real plug-in.
TEST(Loader, LoadsThePluginModuleBesideTheHost) {
    EXPECT_EQ(Host::defaultModule().filename(), "VellAAMVA-native.so");
    Host host;
    ASSERT_TRUE(host.load()) << host.lastError();
    EXPECT_TRUE(host.loaded());
    EXPECT_EQ(host.initResult(), 0);
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the banner line. It also drains the start-up text, which lets the getVersion check
    // below compare the whole console.
    EXPECT_EQ(host.takeConsole().rfind("/******************************/\r\n", 0), 0u);
    EXPECT_EQ(host.getVersion(5), 0);
    EXPECT_EQ(host.takeConsole(), "\r\nTarvelPluginGetVersion\r\n");
    host.unload();
    EXPECT_FALSE(host.loaded());
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(Loader, RefusesModulesThatAreNoPlugin) {
    struct Case {
        const char* what;
        fs::path module;
        const char* reason;
    };
    // The host's own shared library serves as a file that exists and is a library but has no
    // _this_plugin symbol, so its refusal differs from that of the missing file.
    const Case cases[] = {
        {"a missing file", probe("missing.plugin"), "cannot load"},
        {"a library without a descriptor",
         Host::defaultModule().parent_path() / "libtarvel_host.so", "_this_plugin"},
        {"another name", probe("probe-bad-name.plugin"), "name"},
        {"a word other than 1", probe("probe-bad-word.plugin"), "not 1"},
        {"no start function", probe("probe-no-start.plugin"), "start"},
        {"another half-word at 82", probe("probe-bad-word82.plugin"), "82 is not 0x000A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Host for each case keeps an error or console text of one refusal from satisfying
        // the checks of the next.
        Host host;
        EXPECT_FALSE(host.load(c.module));
        EXPECT_FALSE(host.loaded());
        EXPECT_NE(host.lastError().find(c.reason), std::string::npos) << host.lastError();
        EXPECT_EQ(host.takeConsole(), "");  // init_plugin never ran
    }
}

// A right descriptor record of a 32-bit plug-in, written at the offsets the scanner's loader
// reads, with made-up addresses for the start and stop functions.
struct Record {
    // The last field starts at 724 and takes 64 bytes, which gives 788. Starting from zeros
    // matters because text fields must be zero-filled after their end.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(788, 0);

    Record() {
        text(0, "Morvantic for QVD");
        word(64, 1);
        word(68, 0x1000);
        word(72, 0x1004);
        half(80, 0x0021);
        half(82, 0x000A);
        text(84, "Vell");
        // Taken from the plug-in's own PluginVersion, so a change of version does not make this
        // good record a bad one.
        text(148, std::to_string(PluginVersion[0]).c_str());
        text(212, std::to_string(PluginVersion[1]).c_str());
        text(276, std::to_string(PluginVersion[2]).c_str());
        text(340, "Morvantic");
        text(404, "02/01/2012 10:00:00");
        text(468, "A0021");
        text(724, "VellAAMVA.plugin");
    }
    // Copies the text with its closing zero and clears nothing after it, so the tail of a longer
    // text written earlier would stay. The range is not checked: the offset plus the length plus 1
    // must stay within the 788 bytes.
    void text(std::size_t at, const char* t) { std::memcpy(&bytes[at], t, std::strlen(t) + 1); }
    // Stores the low byte first whatever the machine's own byte order: word(68, 0x1000) leaves 00
    // 10 00 00 at 68 to 71.
    void word(std::size_t at, std::uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    void half(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
};

TEST(Descriptor, EveryFieldIsChecked) {
    struct Case {
        const char* what;
        // Changes one thing in a record that is otherwise right, so the reported fault can come
        // only from that change.
        std::function<void(Record&)> spoil;
        const char* reason;
    };
    // Several cases aim at the edges of a field. Offset 276 + 63 is the last byte of a 64-byte
    // field and 468 + 255 the last of a 256-byte one, so a check that stops early would miss them.
    // Filling all 64 bytes at 340 with 'M' leaves no closing zero.
    const Case cases[] = {
        {"another name", [](Record& r) { r.text(0, "Morvantic for QVE"); }, "name is not"},
        {"bytes after the name", [](Record& r) { r.bytes[40] = 'x'; }, "name is not zero-filled"},
        {"a word other than 1", [](Record& r) { r.word(64, 2); }, "not 1"},
        {"no start function", [](Record& r) { r.word(68, 0); }, "start function"},
        {"no stop function", [](Record& r) { r.word(72, 0); }, "stop function"},
        {"a word other than 0 at 76", [](Record& r) { r.word(76, 1); }, "76 is not 0"},
        {"another half-word at 80", [](Record& r) { r.half(80, 0x0022); }, "80 is not 0x0021"},
        {"another half-word at 82", [](Record& r) { r.half(82, 0x000B); }, "82 is not 0x000A"},
        {"no maker", [](Record& r) { std::memset(&r.bytes[84], 0, 64); }, "maker is empty"},
        {"an unprintable maker", [](Record& r) { r.bytes[85] = 0x07; }, "maker is not a printable"},
        {"another first version", [](Record& r) { r.text(148, "9"); }, "first version number"},
        {"another second version", [](Record& r) { r.text(212, "41"); }, "second version number"},
        {"bytes after the third version", [](Record& r) { r.bytes[276 + 63] = '0'; },
         "third version number is not zero-filled"},
        {"a second maker without an end", [](Record& r) { std::memset(&r.bytes[340], 'M', 64); },
         "second maker name has no end"},
        {"another build date", [](Record& r) { r.text(404, "02/01/2012 10:00:01"); }, "build date"},
        {"another A0021 field", [](Record& r) { r.text(468, "A0022"); }, "A0021 field is not"},
        {"bytes late in the A0021 field", [](Record& r) { r.bytes[468 + 255] = 'A'; },
         "A0021 field is not zero-filled"},
        {"another file name", [](Record& r) { r.text(724, "VellAAMVA.plugiN"); }, "file name"},
    };
    // The unspoiled record must pass first, otherwise the cases below could fail for a reason they
    // did not cause.
    EXPECT_EQ(tarvel::descriptorFault(tarvel::descriptorImage32(Record().bytes.data())), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record;
        c.spoil(record);
        const std::string fault =
            tarvel::descriptorFault(tarvel::descriptorImage32(record.bytes.data()));
        EXPECT_NE(fault.find(c.reason), std::string::npos) << fault;
    }
    // The plug-in's own descriptor, as the native loader reads it.
    EXPECT_EQ(tarvel::descriptorFault(tarvel::descriptorImage(_this_plugin)), "");
}

// The probe answers '0' and then '1', so its answer depends on state kept inside the module.
// Getting '0' again after restart shows that this state was rebuilt, while the file written before
// belongs to the host and survives.
TEST(Loader, RestartStartsTheModuleAfreshAndKeepsTheFiles) {
    Host host;
    ASSERT_TRUE(host.load(probe("probe.plugin"))) << host.lastError();
    EXPECT_EQ(host.dataEdit("c").data, std::vector<std::uint16_t>{'0'});
    EXPECT_EQ(host.dataEdit("c").data, std::vector<std::uint16_t>{'1'});
    host.writeFile("kept", "yes");

    ASSERT_TRUE(host.restart()) << host.lastError();
    EXPECT_EQ(host.dataEdit("c").data, std::vector<std::uint16_t>{'0'});
    EXPECT_EQ(host.readFile("kept"), "yes");
    EXPECT_TRUE(host.takeViolations().empty());
}

TEST(Loader, ModuleThatStaysLoadedIsAViolation) {
    Host host;
    ASSERT_TRUE(host.load(probe("probe-sticky.plugin"))) << host.lastError();
    // The violation is looked for only after unload, since that is when the host can find the
    // module still present.
    host.unload();
    EXPECT_TRUE(mentions(host.takeViolations(), "stayed loaded"));
}

TEST(Loader, FailedRegistrationLeavesNoEntryPoints) {
    Host host;
    // Must be set before load, because init_plugin runs and registers during that call.
    host.faults.failRegister = true;
    // Load still succeeds here: the module was found and started, and the refused registration
    // shows only in initResult.
    ASSERT_TRUE(host.load()) << host.lastError();
    EXPECT_EQ(host.initResult(), -1);
    EXPECT_NE(host.takeConsole().find("Morvantic_QVD - Plug-in APIs Registration Failed.\r\n"),
              std::string::npos);
    EXPECT_FALSE(host.readFile("VellAAMVACodes").has_value());  // configuration never read

    // With no table registered there is nothing to call, so the host answers -1, leaves the data
    // untouched and records a violation.
    const auto result = host.dataEdit("@");
    EXPECT_EQ(result.result, -1);
    EXPECT_TRUE(result.untouched);
    EXPECT_TRUE(mentions(host.takeViolations(), "no API table"));
}

// Runs the init_plugin linked into the test program instead of loading a module file. Restart has
// to work on this path too, which the banner printed a second time shows.
TEST(Loader, LinkedPluginCodeStartsTheSameWay) {
    Host host;
    EXPECT_EQ(host.startLinked(init_plugin), 0);
    EXPECT_TRUE(host.loaded());
    // Throws away the start-up text so that the exact comparison after getVersion sees only that
    // call's output.
    host.takeConsole();
    EXPECT_EQ(host.getVersion(), 0);
    EXPECT_EQ(host.takeConsole(), "\r\nTarvelPluginGetVersion\r\n");
    EXPECT_TRUE(host.restart());
    EXPECT_EQ(host.takeConsole().rfind("/******************************/\r\n", 0), 0u);
    EXPECT_TRUE(host.takeViolations().empty());
}

}  // namespace
