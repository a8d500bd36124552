// Programming barcodes: command, token and single-code programming barcodes.
#include "plugin/host.h"
#include "plugin/plugin.h"

std::int32_t TarvelPluginProcessingBarcode(const char* barcode, std::uint32_t length) {
    (void)barcode;
    (void)length;
    beepLedIo(ErrorBeepSeq);
    return -1;
}
