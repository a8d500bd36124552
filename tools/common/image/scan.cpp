#define ZX_USE_UTF8  // the text API of this zxing-cpp release; only bytes() is read here
#include "scan.h"

#include <ZXing/ReadBarcode.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace tools {
namespace {

enum class PictureKind { Png, Jpeg, Other };

PictureKind kindOf(const std::string& head) {
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return PictureKind::Png;
    }
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return PictureKind::Jpeg;
    }
    return PictureKind::Other;
}

std::vector<FoundBarcode> readAt(const std::uint8_t* grey, int width, int height, int scale) {
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    // Downscaled passes are made below, one picture at a time: this release's own merge of the
    // results of several scales can stop the program on an assertion.
    hints.setTryHarder(true).setTryRotate(true).setTryDownscale(false);
    std::vector<FoundBarcode> found;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) {
            continue;
        }
        FoundBarcode f;
        f.bytes.assign(r.bytes().begin(), r.bytes().end());
        f.symbology = ZXing::ToString(r.format());
        const ZXing::Position& p = r.position();
        f.left = f.right = p[0].x;
        f.top = f.bottom = p[0].y;
        for (int k = 1; k < 4; ++k) {
            f.left = std::min(f.left, p[k].x);
            f.right = std::max(f.right, p[k].x);
            f.top = std::min(f.top, p[k].y);
            f.bottom = std::max(f.bottom, p[k].y);
        }
        f.left *= scale;
        f.right *= scale;
        f.top *= scale;
        f.bottom *= scale;
        found.push_back(std::move(f));
    }
    return found;
}

// The picture `factor` times smaller each way, each pixel the mean of its block.
std::vector<std::uint8_t> shrunk(const std::uint8_t* grey, int width, int height, int factor) {
    const int w = width / factor;
    const int h = height / factor;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t* row = grey + static_cast<std::size_t>(y * factor + dy) *
                                                     static_cast<std::size_t>(width);
                for (int dx = 0; dx < factor; ++dx) {
                    sum += row[x * factor + dx];
                }
            }
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(sum / (factor * factor));
        }
    }
    return out;
}

// Pictures at least this high and wide are also read at a half and a quarter of their size
// when nothing is found at full size: a close photograph makes modules too large to be read.
constexpr int ShrinkFrom = 800;

std::vector<FoundBarcode> decode(const std::uint8_t* grey, int width, int height) {
    std::vector<FoundBarcode> found = readAt(grey, width, height, 1);
    for (int factor = 2; found.empty() && factor <= 4 && std::min(width, height) >= ShrinkFrom;
         factor *= 2) {
        const std::vector<std::uint8_t> small = shrunk(grey, width, height, factor);
        found = readAt(small.data(), width / factor, height / factor, factor);
    }
    // Reading order: take the topmost barcode left, gather every barcode whose height overlaps
    // its line, read that line left to right, and go on below it.
    std::sort(found.begin(), found.end(),
              [](const FoundBarcode& a, const FoundBarcode& b) { return a.top < b.top; });
    std::vector<FoundBarcode> ordered;
    std::size_t i = 0;
    while (i < found.size()) {
        int lineBottom = found[i].bottom;
        std::size_t j = i + 1;
        while (j < found.size() && found[j].top <= lineBottom) {
            lineBottom = std::max(lineBottom, found[j].bottom);
            ++j;
        }
        std::sort(found.begin() + static_cast<std::ptrdiff_t>(i),
                  found.begin() + static_cast<std::ptrdiff_t>(j),
                  [](const FoundBarcode& a, const FoundBarcode& b) { return a.left < b.left; });
        for (std::size_t k = i; k < j; ++k) {
            ordered.push_back(std::move(found[k]));
        }
        i = j;
    }
    return ordered;
}

// The child's answer: "E" and the reason the picture could not be decoded, or "R" and the
// barcodes, each as its symbology, its box and its bytes, every item prefixed by its length.
void putNumber(std::string& out, std::uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((n >> shift) & 0xFFu);
    }
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

bool takeNumber(const std::string& in, std::size_t& at, std::uint32_t* n) {
    if (in.size() - at < 4) {
        return false;
    }
    *n = 0;
    for (int k = 0; k < 4; ++k) {
        *n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
    }
    at += 4;
    return true;
}

bool takeText(const std::string& in, std::size_t& at, std::string* text) {
    std::uint32_t n = 0;
    if (!takeNumber(in, at, &n) || in.size() - at < n) {
        return false;
    }
    *text = in.substr(at, n);
    at += n;
    return true;
}

// The most pixels a picture may have: a photograph of a card has some tens of millions, while
// a small file can declare far more than the machine's memory holds.
constexpr long long MaxPicturePixels = 200LL * 1000 * 1000;

std::string readPicture(const std::string& bytes) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels) == 1 &&
        static_cast<long long>(width) * height > MaxPicturePixels) {
        return "Ethe picture is too large (" + std::to_string(width) + " x " +
               std::to_string(height) + " pixels)";
    }
    const std::unique_ptr<stbi_uc, void (*)(void*)> grey(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 1),
        stbi_image_free);
    std::string message;
    if (!grey) {
        message = "E";
        message += std::string("the picture cannot be decoded (") + stbi_failure_reason() + ")";
        return message;
    }
    message = "R";
    const std::vector<FoundBarcode> found = decode(grey.get(), width, height);
    putNumber(message, static_cast<std::uint32_t>(found.size()));
    for (const FoundBarcode& f : found) {
        putText(message, f.symbology);
        for (const int v : {f.left, f.top, f.right, f.bottom}) {
            putNumber(message, static_cast<std::uint32_t>(v));
        }
        putText(message, f.bytes);
    }
    return message;
}

bool parseMessage(const std::string& message, ImageScan* scan) {
    if (message.empty()) {
        return false;
    }
    if (message[0] == 'E') {
        scan->ok = false;
        scan->error = message.substr(1);
        return true;
    }
    if (message[0] != 'R') {
        return false;
    }
    std::size_t at = 1;
    std::uint32_t count = 0;
    if (!takeNumber(message, at, &count)) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        FoundBarcode f;
        std::uint32_t box[4];
        if (!takeText(message, at, &f.symbology)) {
            return false;
        }
        for (std::uint32_t& v : box) {
            if (!takeNumber(message, at, &v)) {
                return false;
            }
        }
        if (!takeText(message, at, &f.bytes)) {
            return false;
        }
        f.left = static_cast<int>(box[0]);
        f.top = static_cast<int>(box[1]);
        f.right = static_cast<int>(box[2]);
        f.bottom = static_cast<int>(box[3]);
        scan->barcodes.push_back(std::move(f));
    }
    scan->ok = at == message.size();
    return scan->ok;
}

void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ImageScan scanImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ImageScan scan;
        scan.error = "cannot be opened";
        return scan;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageScan scan = scanImageBytes(bytes);
    if (scan.readerStopped) {
        scan.error = path + ": " + scan.error;
    }
    return scan;
}

ImageScan scanImageBytes(const std::string& bytes) {
    ImageScan scan;
    if (kindOf(bytes) == PictureKind::Other) {
        scan.error = "not a PNG or JPEG picture";
        return scan;
    }
    // The picture is untrusted, and the image and barcode libraries of this system are built
    // with their assertions on: they read it in a child process, so that whatever stops them
    // is this picture's error, not the end of the program.
    int channel[2];
    if (::pipe(channel) != 0) {
        scan.error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return scan;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        scan.error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return scan;
    }
    if (child == 0) {
        ::close(channel[0]);
        const std::string message = readPicture(bytes);
        writeAll(channel[1], message);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            message.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parseMessage(message, &scan)) {
        scan = {};
        scan.readerStopped = true;
        scan.error =
            "the picture cannot be read (the reader stopped" +
            (WIFSIGNALED(status) ? std::string(" on signal ") + std::to_string(WTERMSIG(status))
                                 : std::string()) +
            ")";
        return scan;
    }
    return scan;
}

std::vector<FoundBarcode> scanRaster(const Raster& raster) {
    return decode(raster.pixels.data(), raster.width, raster.height);
}

}  // namespace tools
