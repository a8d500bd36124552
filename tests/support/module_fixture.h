// The fixture of tests of whole entry-point behaviour: a simulated host with the plug-in module
// loaded (not the host's own tarvel::LoadedPlugin, which is what a loader hands the host).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "support/barcode.h"
#include "support/config_file.h"

namespace support {

class ModuleFixture : public ::testing::Test {
  protected:
    // Starts the plug-in with `file` as its configuration file (none when empty), and forgets
    // what start-up wrote and played.
    void start(std::optional<std::string> file) {
        placeConfigFile(host, file);
        ASSERT_TRUE(host.load()) << host.lastError();
        ASSERT_EQ(host.initResult(), 0);
        host.takeConsole();
        host.takeBeeps();
    }

    // Starts with the plug-in enabled and `format` as its format string.
    void startWithFormat(const std::string& format) { start("1" + format); }

    // A refused call: the record as it came, `console` written and the error beep played.
    void expectRefused(const tarvel::EditResult& r, const std::string& console) {
        EXPECT_EQ(r.result, -1);
        EXPECT_TRUE(r.untouched);
        EXPECT_EQ(host.takeConsole(), console);
        EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"});
    }

    // The host checks every call (heap given back, no file left open, the data area's bounds).
    void TearDown() override {
        EXPECT_TRUE(host.takeViolations().empty()) << "the host saw a rule broken";
    }

    tarvel::Host host;
};

}  // namespace support
