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

// The text the plug-in makes of a data barcode.
inline std::string edited(tarvel::Host& host, const std::string& barcode) {
    const tarvel::EditResult r = host.dataEdit(barcode);
    EXPECT_EQ(r.result, 0) << host.takeConsole();
    return support::text(r.data);
}

}  // namespace tooltest
