// The host's loader: descriptor checks, start-up through init_plugin, registration, restarts
// that really start the module afresh, and the checks the host makes around every data-edit
// call.
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"

namespace {

using tarvel::Host;
namespace fs = std::filesystem;

fs::path probe(const char* name) {
    return fs::path(VELL_PROBE_DIR) / name;
}

bool mentions(const std::vector<std::string>& violations, const std::string& part) {
    for (const std::string& v : violations) {
        if (v.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(Loader, LoadsThePluginModuleBesideTheHost) {
    EXPECT_EQ(Host::default_module().filename(), "VellAAMVA.plugin");
    Host host;
    ASSERT_TRUE(host.load()) << host.last_error();
    EXPECT_TRUE(host.loaded());
    EXPECT_EQ(host.init_result(), 0);
    EXPECT_EQ(host.take_console().rfind("/******************************/\r\n", 0), 0u);
    EXPECT_EQ(host.get_version(5), 0);
    EXPECT_EQ(host.take_console(), "\r\nTarvelPluginGetVersion\r\n");
    host.unload();
    EXPECT_FALSE(host.loaded());
    EXPECT_TRUE(host.take_violations().empty());
}

TEST(Loader, RefusesModulesThatAreNoPlugin) {
    struct Case {
        const char* what;
        fs::path module;
        const char* reason;
    };
    const Case cases[] = {
        {"a missing file", probe("missing.plugin"), "cannot load"},
        {"a library without a descriptor",
         Host::default_module().parent_path() / "libtarvel_host.so", "_this_plugin"},
        {"another name", probe("probe-bad-name.plugin"), "name"},
        {"a word other than 1", probe("probe-bad-word.plugin"), "not 1"},
        {"no start function", probe("probe-no-start.plugin"), "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        EXPECT_FALSE(host.load(c.module));
        EXPECT_FALSE(host.loaded());
        EXPECT_NE(host.last_error().find(c.reason), std::string::npos) << host.last_error();
        EXPECT_EQ(host.take_console(), "");  // init_plugin never ran
    }
}

TEST(Loader, RestartStartsTheModuleAfreshAndKeepsTheFiles) {
    Host host;
    ASSERT_TRUE(host.load(probe("probe.plugin"))) << host.last_error();
    EXPECT_EQ(host.data_edit("c").data, std::vector<std::uint16_t>{'0'});
    EXPECT_EQ(host.data_edit("c").data, std::vector<std::uint16_t>{'1'});
    host.write_file("kept", "yes");

    ASSERT_TRUE(host.restart()) << host.last_error();
    EXPECT_EQ(host.data_edit("c").data, std::vector<std::uint16_t>{'0'});
    EXPECT_EQ(host.read_file("kept"), "yes");
    EXPECT_TRUE(host.take_violations().empty());
}

TEST(Loader, ModuleThatStaysLoadedIsAViolation) {
    Host host;
    ASSERT_TRUE(host.load(probe("probe-sticky.plugin"))) << host.last_error();
    host.unload();
    EXPECT_TRUE(mentions(host.take_violations(), "stayed loaded"));
}

TEST(Loader, FailedRegistrationLeavesNoEntryPoints) {
    Host host;
    host.faults.fail_register = true;
    ASSERT_TRUE(host.load()) << host.last_error();
    EXPECT_EQ(host.init_result(), -1);
    EXPECT_NE(host.take_console().find("Morvantic_QVD - Plug-in APIs Registration Failed.\r\n"),
              std::string::npos);
    EXPECT_FALSE(host.read_file("VellAAMVACodes").has_value());  // configuration never read

    const auto result = host.data_edit("@");
    EXPECT_EQ(result.result, -1);
    EXPECT_TRUE(result.untouched);
    EXPECT_TRUE(mentions(host.take_violations(), "no API table"));
}

TEST(Loader, LinkedPluginCodeStartsTheSameWay) {
    Host host;
    EXPECT_EQ(host.start_linked(init_plugin), 0);
    EXPECT_TRUE(host.loaded());
    host.take_console();
    EXPECT_EQ(host.get_version(), 0);
    EXPECT_EQ(host.take_console(), "\r\nTarvelPluginGetVersion\r\n");
    EXPECT_TRUE(host.restart());
    EXPECT_EQ(host.take_console().rfind("/******************************/\r\n", 0), 0u);
    EXPECT_TRUE(host.take_violations().empty());
}

TEST(DataEditChecks, WhatThePluginDidToTheRecord) {
    struct Case {
        const char* barcode;
        std::int32_t result;
        std::int32_t length;
        bool untouched;
        const char* violation;  // nullptr: none
    };
    const Case cases[] = {
        {"w-barcode", 0, 2, false, nullptr},      {"nothing", -1, 7, true, nullptr},
        {"o", 0, 1, false, "past the 501 bytes"}, {"L", 0, -5, false, "length to -5"},
        {"r", 7, 1, true, "returned 7"},          {"f", 0, 1, true, "still open"},
    };
    Host host;
    ASSERT_TRUE(host.load(probe("probe.plugin"))) << host.last_error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        const tarvel::EditResult result = host.data_edit(std::string(c.barcode));
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.length, c.length);
        EXPECT_EQ(result.untouched, c.untouched);
        const auto violations = host.take_violations();
        if (c.violation == nullptr) {
            EXPECT_TRUE(violations.empty()) << violations.front();
        } else {
            EXPECT_TRUE(mentions(violations, c.violation)) << testing::PrintToString(violations);
        }
        EXPECT_EQ(host.open_files(), 0u);
    }
    EXPECT_EQ(host.data_edit(std::string("w-barcode")).data,
              (std::vector<std::uint16_t>{'o', 'k'}));
    EXPECT_TRUE(host.data_edit(std::string("L")).data.empty());  // a nonsense length shows nothing
}

}  // namespace
