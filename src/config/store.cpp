// Loading, saving and flag rewriting of the configuration file, and the journal that lets a
// save survive power loss: the new configuration is written whole to the journal before
// "VellAAMVACodes" is opened, and the journal is marked done once that file holds it whole.
// A start-up that finds a journal still under way writes the configuration file again from it.
#include "config/store.h"

#include "aamva/catalogue.h"
#include "config/token.h"
#include "plugin/console_texts.h"
#include "plugin/decimal.h"
#include "plugin/host_services.h"
#include "plugin/unit_copy.h"

std::uint8_t Is_Plugin_Enabled = 1;
std::uint8_t Is_In_Config_Mode = 0;
char Format_String[FormatStringSize] = {};
std::uint32_t Format_Index = 0;
CompiledToken Format_Tokens[MaxCompiledTokens] = {};
std::uint32_t Format_Token_Count = 0;

// Tokens start at multiples of three: only the last character of a token can lie past the
// buffer, which is why at most MaxCompiledTokens tokens start inside it.
static_assert(TokenLength == 3 && (FormatStringSize - 2) % TokenLength == 0 &&
              MaxCompiledTokens == (FormatStringSize + TokenLength - 1) / TokenLength);

void compileFormat() {
    std::uint32_t count = 0;
    bool fieldBefore = false;  // the token compiled last is a field token of a known code
    const std::uint32_t end = Format_Index < FormatStringSize ? Format_Index : FormatStringSize;
    for (std::uint32_t position = 0; position < end; position += TokenLength) {
        // A token that runs past the buffer reads zero there.
        const char text[TokenLength - 1] = {
            Format_String[position + 1],
            position + 2 < FormatStringSize ? Format_String[position + 2] : '\0'};
        std::uint8_t letter = static_cast<std::uint8_t>(Format_String[position]);
        const std::uint8_t value = tokenValue(text);
        if (fieldBefore && letter == 'S' && value < FieldThenSeparator) {
            Format_Tokens[count - 1].letter = static_cast<std::uint8_t>(FieldThenSeparator + value);
            fieldBefore = false;
            continue;
        }
        if (letter >= FieldThenSeparator) {
            letter = 0;  // no token the walk knows; it cannot be taken for a field and separator
        }
        fieldBefore = letter == 'F' && value <= LastFieldCode;
        Format_Tokens[count] = {letter, value};
        ++count;
    }
    Format_Token_Count = count;
}

void resetConfiguration() {
    Is_Plugin_Enabled = 1;
    Is_In_Config_Mode = 0;
    clearBytes(Format_String, sizeof Format_String);
    Format_Index = 0;
    compileFormat();
}

namespace {

constexpr std::uint32_t WorkBufferSize = 1000;
constexpr char SaveFailed[] = "Failed to write data \r";
// Start-up's report of the flag, written around its value.
constexpr char EnabledFlagText[] = "\r\nMorvantic_QVD - init_plugin Is_Plugin_Enabled = ";
constexpr char EnabledFlagEnd[] = " \r\n";

// ---- The journal ----
// Byte 0 the state, 1 to 4 the CRC-32 of everything from byte 5 on (little-endian), 5 and 6
// the image's length (little-endian), then the image: the bytes of the configuration file.
constexpr std::uint32_t JournalChecksum = 1;
constexpr std::uint32_t JournalLength = 5;
constexpr std::uint32_t JournalImage = 7;
// The journal is written with the state "P"; the one-byte rewrite to "D" says that the
// configuration file holds the image whole. Only "P" is ever acted on.
constexpr char JournalPending = 'P';
constexpr char JournalDone = 'D';
static_assert(JournalImage + 1 + FormatStringSize <= WorkBufferSize - 1);

std::uint32_t crc32(const char* bytes, std::uint32_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < count; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::uint32_t get16(const char* bytes) {
    return static_cast<unsigned char>(bytes[0]) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8;
}

std::uint32_t get32(const char* bytes) {
    return get16(bytes) | get16(bytes + 2) << 16;
}

void put16(char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<char>(value);
    bytes[1] = static_cast<char>(value >> 8);
}

// The image's length when `got` bytes of `journal` are a whole journal still under way; 0
// otherwise (a done, cut or damaged journal, or none). An image holds at least the flag.
std::uint32_t pendingImage(const char* journal, std::uint32_t got) {
    if (got <= JournalImage || journal[0] != JournalPending) {
        return 0;
    }
    const std::uint32_t length = get16(journal + JournalLength);
    if (got != JournalImage + length ||
        crc32(journal + JournalLength, got - JournalLength) != get32(journal + JournalChecksum)) {
        return 0;
    }
    return length;
}

// ---- Files ----

// One open, one write of `count` bytes, one close; true only when all three succeeded.
bool writeFile(const char* name, std::uint32_t flags, const void* bytes, std::uint32_t count) {
    const std::int32_t fd = fileOpen(name, flags);
    if (fd == -1) {
        return false;
    }
    const std::int32_t written = fileWrite(fd, bytes, count);
    const std::int32_t closed = fileClose(fd);
    return written == static_cast<std::int32_t>(count) && closed == 0;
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

// The configuration file rewritten whole from the journal's image, then the journal marked
// done. The mark comes only after the file is whole, so that power lost anywhere before it
// leaves the journal under way for the next start-up; a failure leaves it under way as well.
bool completeJournal(const char* image, std::uint32_t count) {
    return writeFile(ConfigurationFileName, open_flags::WriteCreateTruncate, image, count) &&
           writeFile(JournalFileName, open_flags::ReadWrite, &JournalDone, 1);
}

// The full save from `buffer` (WorkBufferSize bytes): the journal, then the configuration
// file, then the mark. The configuration file is not opened unless the journal reached the
// file system whole, so that a cut journal always goes with an untouched configuration file.
bool saveConfiguration(char* buffer) {
    clearBytes(buffer, WorkBufferSize);
    char* image = buffer + JournalImage;
    image[0] = Is_Plugin_Enabled == 1 ? '1' : '0';
    const std::uint32_t count =
        1 + (Format_Index < FormatStringSize ? Format_Index : FormatStringSize - 1);
    copyBytes(image + 1, Format_String, count - 1);
    buffer[0] = JournalPending;
    put16(buffer + JournalLength, count);
    const std::uint32_t crc = crc32(buffer + JournalLength, JournalImage - JournalLength + count);
    put16(buffer + JournalChecksum, crc);
    put16(buffer + JournalChecksum + 2, crc >> 16);
    // Three calls side by side rather than through completeJournal: one level less under the
    // save's work buffer, whose depth the programming entry point carries.
    return writeFile(JournalFileName, open_flags::WriteCreateTruncate, buffer,
                     JournalImage + count) &&
           writeFile(ConfigurationFileName, open_flags::WriteCreateTruncate, image, count) &&
           writeFile(JournalFileName, open_flags::ReadWrite, &JournalDone, 1);
}

void installFormat(const char* bytes, std::uint32_t count) {
    clearBytes(Format_String, sizeof Format_String);
    copyBytes(Format_String, bytes, count);
    Format_Index = count;
    compileFormat();
}

}  // namespace

void loadConfiguration() {
    clearBytes(Format_String, sizeof Format_String);
    Format_Index = 0;
    compileFormat();

    // The last byte stays free for a terminating zero.
    char buffer[WorkBufferSize];
    clearBytes(buffer, sizeof buffer);
    const char* image = buffer;
    std::uint32_t got = 0;
    std::int32_t fd = fileOpen(JournalFileName, open_flags::Read);
    if (fd != -1) {
        got = readUpTo(fd, buffer, WorkBufferSize - 1);
        (void)fileClose(fd);
    }
    // A journal still under way means that power was lost before the configuration file was
    // known to be whole: the journal's image is the configuration, and the file is written
    // again from it. If that fails the journal stays under way for the next start-up.
    const std::uint32_t pending = pendingImage(buffer, got);
    fd = -1;
    if (pending != 0) {
        image = buffer + JournalImage;
        got = pending;
        if (!completeJournal(image, got)) {
            consoleLine<SaveFailed>();
        }
    } else {
        fd = fileOpen(ConfigurationFileName, open_flags::Read);
        if (fd == -1) {
            Is_Plugin_Enabled = 1;
            installFormat(DefaultFormatString, sizeof DefaultFormatString - 1);
            // If the file cannot be created the defaults serve from memory, and the next start
            // installs them again.
            if (!saveConfiguration(buffer)) {
                consoleLine<SaveFailed>();
            }
            return;
        }
        got = readUpTo(fd, buffer, WorkBufferSize - 1);
    }

    // An empty file or a flag that is not a digit leaves the plug-in disabled.
    const unsigned char flag = got > 0 ? static_cast<unsigned char>(image[0]) : 0;
    Is_Plugin_Enabled = (flag >= '0' && flag <= '9') ? static_cast<std::uint8_t>(flag - '0') : 0;
    consoleText<EnabledFlagText>();
    consoleInt(Is_Plugin_Enabled);
    consoleText<EnabledFlagEnd>();

    // A "T" or "V" after the flag is a marker that a file written elsewhere may carry; it is never
    // a format's first byte (every token begins F, S, H or X), so dropping it loses nothing that
    // this system wrote.
    std::uint32_t start = 1;
    if (got > 1 && (image[1] == 'T' || image[1] == 'V')) {
        start = 2;
    }
    std::uint32_t length = 0;
    while (start + length < got && image[start + length] != '\0') {
        ++length;
    }
    // Only this system writes the file, and never more than 166 tokens; a longer format is cut
    // to whole tokens so that it can never overrun the format string.
    if (length > MaxFormatBytes) {
        length = MaxFormatBytes;
    }
    if (length > 0) {
        installFormat(image + start, length);
    }
    if (fd != -1) {
        (void)fileClose(fd);  // only read: a failed close loses nothing
    }
}

std::int32_t TarvelPluginUpdateFormatFile() {
    char buffer[WorkBufferSize];
    if (!saveConfiguration(buffer)) {
        consoleLine<SaveFailed>();
        return -1;
    }
    return 0;
}

std::int32_t rewriteEnabledFlag() {
    const char digit = static_cast<char>('0' + splitLastDigit(Is_Plugin_Enabled).digit);
    // One byte at offset 0: power lost before it leaves the old flag, after it the new one, and
    // the format bytes behind it are never touched. A flag that did not reach the file is not
    // saved, whatever the open answered.
    return writeFile(ConfigurationFileName, open_flags::ReadWrite, &digit, 1) ? 0 : -1;
}
