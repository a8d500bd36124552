// Fuzz target: start-up from arbitrary configuration file bytes, then the version barcode and
// one sample edit. The load never writes the file, takes the flag from its first byte, keeps a
// format that ends in a zero byte inside the format string, and the plug-in then behaves as
// the loaded flag says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/store.h"
#include "shared/code_units.h"
#include "target_host.h"

namespace {

const vell::Units VersionBarcode = vell::unitsFromBytes("@#$VellAAMVAVersion$#@.");
const vell::Units VersionReply = vell::unitsFromBytes("Morvantic for QVD Version :  1. 4. 0");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    fuzz::startPlugin(file);
    const std::string console = fuzz::host().takeConsole();
    const std::optional<std::string> after = fuzz::configFile();
    FUZZ_CHECK(after && *after == file, "start-up rewrote an existing file");

    const unsigned char flag = size > 0 ? data[0] : 0;
    const std::uint8_t expected =
        flag >= '0' && flag <= '9' ? static_cast<std::uint8_t>(flag - '0') : 0;
    FUZZ_CHECK(Is_Plugin_Enabled == expected, "flag " + std::to_string(Is_Plugin_Enabled));
    FUZZ_CHECK(Is_In_Config_Mode == 0, "start-up in programming mode");
    FUZZ_CHECK(console.find("Morvantic_QVD - init_plugin Is_Plugin_Enabled = " +
                            std::to_string(expected) + " \r\n") != std::string::npos,
               "no flag line in " + fuzz::show(console));

    // The format: the bytes after the flag, without a leading T or V, up to the first zero
    // byte; the store may cut a longer one than it ever writes, never extend or alter it.
    std::string format = size > 1 ? file.substr(1) : std::string();
    if (!format.empty() && (format[0] == 'T' || format[0] == 'V')) {
        format.erase(0, 1);
    }
    format = format.substr(0, format.find('\0'));
    FUZZ_CHECK(Format_Index < FormatStringSize, "Format_Index " + std::to_string(Format_Index));
    const std::string loaded(Format_String, Format_Index);
    FUZZ_CHECK(format.compare(0, loaded.size(), loaded) == 0 &&
                   (loaded.size() == format.size() || format.size() > MaxFormatBytes),
               "loaded " + fuzz::show(loaded) + " from " + fuzz::show(file));
    for (std::uint32_t i = Format_Index; i < FormatStringSize; ++i) {
        FUZZ_CHECK(Format_String[i] == '\0', "format string not cleared past Format_Index");
    }

    std::string editConsole;
    const tarvel::EditResult version = fuzz::checkedEdit(VersionBarcode, 0, &editConsole);
    if (expected == 1) {
        FUZZ_CHECK(version.result == 0 && version.data == VersionReply,
                   "version reply " + fuzz::show(version.data));
    } else {
        FUZZ_CHECK(
            version.result == -1 && editConsole.find("plugin is NOT Enabled.") != std::string::npos,
            "a disabled plug-in answered the version barcode");
    }
    const auto& samples = fuzz::sampleBarcodes();
    fuzz::checkedEdit(samples[size % samples.size()]);
    return 0;
}
