// Loading, saving and flag rewriting of the configuration file.
#include "config/store.h"

#include <cstring>

#include "plugin/host.h"

std::uint8_t Is_Plugin_Enabled = 1;
std::uint8_t Is_In_Config_Mode = 0;
char Format_String[FormatStringSize] = {};
std::uint32_t Format_Index = 0;

namespace {

constexpr std::uint32_t WorkBufferSize = 1000;
constexpr char SaveFailed[] = "Failed to write data \r";

void installFormat(const char* bytes, std::uint32_t count) {
    std::memset(Format_String, 0, sizeof Format_String);
    std::memcpy(Format_String, bytes, count);
    Format_Index = count;
}

void installDefaults() {
    Is_Plugin_Enabled = 1;
    installFormat(DefaultFormatString, sizeof DefaultFormatString - 1);
    // If the file cannot be created the defaults serve from memory, and the next start installs
    // them again.
    (void)TarvelPluginUpdateFormatFile();
}

// Reads until `count` bytes are in or the file ends; a read error counts as the end.
std::uint32_t readUpTo(std::int32_t fd, char* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    while (got < count) {
        const std::int32_t n = fileRead(fd, buffer + got, count - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::uint32_t>(n);
    }
    return got;
}

}  // namespace

void loadConfiguration() {
    std::memset(Format_String, 0, sizeof Format_String);
    Format_Index = 0;

    const std::int32_t fd = fileOpen(ConfigurationFileName, open_flags::Read);
    if (fd == -1) {
        installDefaults();
        return;
    }

    // The last byte stays free for a terminating zero.
    char buffer[WorkBufferSize] = {};
    const std::uint32_t got = readUpTo(fd, buffer, WorkBufferSize - 1);

    // An empty file or a flag that is not a digit leaves the plug-in disabled.
    const unsigned char flag = got > 0 ? static_cast<unsigned char>(buffer[0]) : 0;
    Is_Plugin_Enabled = (flag >= '0' && flag <= '9') ? static_cast<std::uint8_t>(flag - '0') : 0;
    consoleText("\r\nMorvantic_QVD - init_plugin Is_Plugin_Enabled = ");
    consoleInt(Is_Plugin_Enabled);
    consoleText(" \r\n");

    std::uint32_t start = 1;
    if (got > 1 && (buffer[1] == 'T' || buffer[1] == 'V')) {
        start = 2;
    }
    std::uint32_t length = 0;
    while (start + length < got && buffer[start + length] != '\0') {
        ++length;
    }
    // Only this system writes the file, and never more than 166 tokens; a longer format is cut
    // to whole tokens so that it can never overrun the format string.
    if (length > MaxFormatBytes) {
        length = MaxFormatBytes;
    }
    if (length > 0) {
        installFormat(buffer + start, length);
    }
    fileClose(fd);
}

std::int32_t TarvelPluginUpdateFormatFile() {
    const std::int32_t fd = fileOpen(ConfigurationFileName, open_flags::WriteCreateTruncate);
    if (fd == -1) {
        consoleLine(SaveFailed);
        return -1;
    }
    char image[WorkBufferSize] = {};
    image[0] = Is_Plugin_Enabled == 1 ? '1' : '0';
    const std::uint32_t count =
        Format_Index < FormatStringSize ? Format_Index : FormatStringSize - 1;
    std::memcpy(image + 1, Format_String, count);
    // One write of the whole image. The open has emptied the file, so a write that fails or
    // falls short, or a close that fails (the buffered bytes may not have reached the file),
    // leaves it damaged: that is reported as a failed save, never passed off as a saved one.
    const std::int32_t written = fileWrite(fd, image, 1 + count);
    const std::int32_t closed = fileClose(fd);
    if (written != static_cast<std::int32_t>(1 + count) || closed != 0) {
        consoleLine(SaveFailed);
        return -1;
    }
    return 0;
}

std::int32_t rewriteEnabledFlag() {
    const std::int32_t fd = fileOpen(ConfigurationFileName, open_flags::ReadWrite);
    if (fd == -1) {
        return -1;
    }
    const char digit = static_cast<char>('0' + (Is_Plugin_Enabled % 10));
    // A flag that did not reach the file is not saved, whatever the open answered.
    const std::int32_t written = fileWrite(fd, &digit, 1);
    const std::int32_t closed = fileClose(fd);
    return written == 1 && closed == 0 ? 0 : -1;
}
