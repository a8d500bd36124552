// The plug-in loaded in a simulated host, to run what the tools make through it as a scanner
// would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "support/barcode.h"
#include "support/config_file.h"

namespace tooltest {

using support::ConfigFile;

// A fresh plug-in with its defaults: enabled, the default format.
inline void startFresh(tarvel::Host& host) {
    support::placeConfigFile(host, std::nullopt);
    ASSERT_TRUE(host.load()) << host.lastError();
    host.takeConsole();
    host.takeBeeps();
}

// Scans each programming barcode in turn; every one must be accepted.
inline void programAll(tarvel::Host& host, const std::vector<std::string>& barcodes) {
    for (const std::string& b : barcodes) {
        EXPECT_EQ(host.programmingBarcode(b), 0) << b << "\n" << host.takeConsole();
    }
}

// Scans each programming barcode in turn, as a technician scans a printed sheet: what
// programming answered each (0 taken, -1 refused) and the beep it gave.
struct Scanned {
    std::vector<int> results;
    std::vector<std::string> beeps;
};
inline Scanned scanEach(tarvel::Host& host, const std::vector<std::string>& barcodes) {
    Scanned s;
    for (const std::string& b : barcodes) {
        s.results.push_back(host.programmingBarcode(b));
        const std::vector<std::string> beeps = host.takeBeeps();
        s.beeps.push_back(beeps.empty() ? "" : beeps.front());
    }
    host.takeConsole();
    return s;
}

// The text the plug-in makes of a data barcode.
inline std::string edited(tarvel::Host& host, const std::string& barcode) {
    const tarvel::EditResult r = host.dataEdit(barcode);
    EXPECT_EQ(r.result, 0) << host.takeConsole();
    return support::text(r.data);
}

}  // namespace tooltest
