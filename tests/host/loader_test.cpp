// The host's loader: descriptor checks, start-up through init_plugin, registration, and
// restarts that really start the module afresh.
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"
#include "host/probes.h"

namespace {

using hosttest::mentions;
using hosttest::probe;
using tarvel::Host;
namespace fs = std::filesystem;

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

}  // namespace
