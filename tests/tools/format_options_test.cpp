// Format options end to end: a format written to the configuration file, the simulator
// restarted, and a vehicle barcode edited by it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/barcode.h"
#include "sim_run.h"

namespace sim {
namespace {

// A barcode as the TEXT of a scan step: control characters and the backslash as escapes.
std::string stepText(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// A text as a JSON report shows it.
std::string jsonText(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

TEST_F(Sim, ARegistrationBarcodeThroughDateWeightDescriptionAndAddressOptions) {
    const std::string barcode = support::composeBarcode({
        {"RG", {"RBB20150704", "RAG20261231", "RBTABC123"}},
        {"VS", {"ISN1", "IAN12 MAIN ST@APT 4@SPRINGFIELD@USIL@62701"}},
        {"VH", {"VAKFORD", "VAT4500 KG", "VAND"}},
    });
    // Registration dates month first and day first, the weight in pounds, the fuel written out,
    // and the address's jurisdiction by name, separated by tabs.
    const std::string format = "F1BX05S09F1CX2AS09F82X16S09F7CX00S09F51X24";
    const std::string expected = "07/04/2015\t31/12/26\t009921 LB\tDiesel\tIllinois";

    const Ran r = run(
        {"--json", "-e", "config 1" + format, "-e", "restart", "-e", "scan " + stepText(barcode)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const std::string& scan = lines[3];
    const std::string report = std::string(R"("result":0,"output":")") + jsonText(expected) +
                               R"(","length":)" + std::to_string(expected.size()) +
                               R"(,"beeps":[],"console":"Morvantic_QVD - TarvelPluginDataEdit)" +
                               R"(\u000d\u000a"})";
    EXPECT_NE(scan.find(report), std::string::npos) << scan;
}

}  // namespace
}  // namespace sim
