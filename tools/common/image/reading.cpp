#define ZX_USE_UTF8  // the text API of this zxing-cpp release; only bytes() is read here
#include "reading.h"

#include <ZXing/ReadBarcode.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "picture_reader.h"

namespace tools {
namespace reading {
namespace {

std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

int widthOf(const Box& b) {
    return b.right - b.left + 1;
}

int heightOf(const Box& b) {
    return b.bottom - b.top + 1;
}

Box unite(const Box& a, const Box& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool intersects(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Box grown(const Box& b, int by) {
    return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

Box clipped(const Box& b, int width, int height) {
    return {std::max(0, b.left), std::max(0, b.top), std::min(width - 1, b.right),
            std::min(height - 1, b.bottom)};
}

// --- Locating ------------------------------------------------------------------------------

// The grid the marks are found on holds at most about this many cells: a picture larger than
// that is looked at in cells of several pixels, each as dark as its darkest pixel.
constexpr long long GridCells = 4LL * 1000 * 1000;

// Cells are judged dark against the light around them, in blocks of this many cells a side: a
// block with too little contrast of its own takes its neighbours' measure (a picture lit
// unevenly, a page larger than a block).
constexpr int BlockCells = 8;
constexpr int MinBlockContrast = 24;

std::vector<std::uint8_t> darkCells(const std::vector<std::uint8_t>& grid, int gw, int gh) {
    const int bw = (gw + BlockCells - 1) / BlockCells;
    const int bh = (gh + BlockCells - 1) / BlockCells;
    std::vector<int> black(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            int low = 255;
            int high = 0;
            long sum = 0;
            int count = 0;
            for (int y = by * BlockCells; y < std::min(gh, (by + 1) * BlockCells); ++y) {
                for (int x = bx * BlockCells; x < std::min(gw, (bx + 1) * BlockCells); ++x) {
                    const int v = grid[at(x, y, gw)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                    sum += v;
                    ++count;
                }
            }
            int point = static_cast<int>(sum / count);
            if (high - low <= MinBlockContrast) {
                // Plain: lighter than anything dark around it, unless it is as dark as that.
                point = low / 2;
                if (bx > 0 && by > 0) {
                    const int around = (black[at(bx, by - 1, bw)] + 2 * black[at(bx - 1, by, bw)] +
                                        black[at(bx - 1, by - 1, bw)]) /
                                       4;
                    if (low < around) {
                        point = around;
                    }
                }
            }
            black[at(bx, by, bw)] = point;
        }
    }
    std::vector<std::uint8_t> dark(grid.size());
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int cx = std::clamp(bx, 2, std::max(2, bw - 3));
            const int cy = std::clamp(by, 2, std::max(2, bh - 3));
            int sum = 0;
            int count = 0;
            for (int y = cy - 2; y <= cy + 2; ++y) {
                for (int x = cx - 2; x <= cx + 2; ++x) {
                    if (x >= 0 && y >= 0 && x < bw && y < bh) {
                        sum += black[at(x, y, bw)];
                        ++count;
                    }
                }
            }
            const int threshold = sum / count;
            for (int y = by * BlockCells; y < std::min(gh, (by + 1) * BlockCells); ++y) {
                for (int x = bx * BlockCells; x < std::min(gw, (bx + 1) * BlockCells); ++x) {
                    dark[at(x, y, gw)] = grid[at(x, y, gw)] <= threshold ? 1 : 0;
                }
            }
        }
    }
    return dark;
}

std::uint32_t root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    a = root(parent, a);
    b = root(parent, b);
    if (a != b) {
        parent[std::max(a, b)] = std::min(a, b);
    }
}

// Marks: the dark cells that touch, sides or corners, numbered from 1.
void findMarks(const std::vector<std::uint8_t>& dark, Located* l) {
    const int gw = l->gridWidth;
    const int gh = l->gridHeight;
    l->marks.assign(dark.size(), 0);
    std::vector<std::uint32_t> parent{0};
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            if (dark[at(x, y, gw)] == 0) {
                continue;
            }
            std::uint32_t mark = 0;
            const int dxs[] = {-1, -1, 0, 1};
            const int dys[] = {0, -1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dxs[k];
                const int ny = y + dys[k];
                if (nx < 0 || ny < 0 || nx >= gw) {
                    continue;
                }
                const std::uint32_t near = l->marks[at(nx, ny, gw)];
                if (near == 0) {
                    continue;
                }
                if (mark == 0) {
                    mark = near;
                } else {
                    join(parent, mark, near);
                }
            }
            if (mark == 0) {
                mark = static_cast<std::uint32_t>(parent.size());
                parent.push_back(mark);
            }
            l->marks[at(x, y, gw)] = mark;
        }
    }
    // Number the marks 1, 2, ... and take their boxes.
    std::vector<std::uint32_t> number(parent.size(), 0);
    std::uint32_t count = 0;
    for (std::uint32_t i = 1; i < parent.size(); ++i) {
        if (root(parent, i) == i) {
            number[i] = ++count;
        }
    }
    l->markBoxes.assign(count, Box{gw, gh, -1, -1});
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            std::uint32_t& m = l->marks[at(x, y, gw)];
            if (m == 0) {
                continue;
            }
            m = number[root(parent, m)];
            Box& b = l->markBoxes[m - 1];
            b = unite(b, Box{x, y, x, y});
        }
    }
}

// Marks close enough to belong to one symbol come together: side by side (the bars of a
// symbol, a quarter of their height apart at most) or one above the other (the bars of a
// symbol turned a quarter), or overlapping. A quiet zone is wider than that.
bool together(const Box& a, const Box& b) {
    const int gx = std::max(a.left, b.left) - std::min(a.right, b.right) - 1;
    const int gy = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) - 1;
    const bool shareColumns = gx < 0;
    const bool shareRows = gy < 0;
    if (shareColumns && shareRows) {
        return true;
    }
    if (shareRows && gx <= std::max(1, std::min(heightOf(a), heightOf(b)) / 4)) {
        return true;
    }
    return shareColumns && gy <= std::max(1, std::min(widthOf(a), widthOf(b)) / 4);
}

std::vector<Box> clusters(std::vector<Box> boxes) {
    for (int pass = 0; pass < 16; ++pass) {
        std::sort(boxes.begin(), boxes.end(),
                  [](const Box& a, const Box& b) { return a.left < b.left; });
        std::vector<std::uint32_t> parent(boxes.size());
        std::iota(parent.begin(), parent.end(), 0u);
        bool merged = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const int reach = boxes[i].right + std::max(1, heightOf(boxes[i]) / 4) + 1;
            for (std::size_t j = i + 1; j < boxes.size() && boxes[j].left <= reach; ++j) {
                if (together(boxes[i], boxes[j])) {
                    join(parent, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
                    merged = true;
                }
            }
        }
        if (!merged) {
            break;
        }
        std::vector<Box> next;
        std::vector<std::size_t> slot(boxes.size(), SIZE_MAX);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const std::uint32_t r = root(parent, static_cast<std::uint32_t>(i));
            if (slot[r] == SIZE_MAX) {
                slot[r] = next.size();
                next.push_back(boxes[i]);
            } else {
                next[slot[r]] = unite(next[slot[r]], boxes[i]);
            }
        }
        boxes = std::move(next);
    }
    return boxes;
}

// A place smaller than this, in pixels, holds no barcode that can be read.
constexpr int MinRegionLong = 16;
constexpr int MinRegionShort = 6;

// --- Reading -------------------------------------------------------------------------------

// Pictures at least this high and wide are also read at a half and a quarter of their size
// when nothing is found at full size: a close photograph makes modules too large to be read.
constexpr int ShrinkFrom = 800;

// The picture `factor` times smaller each way, each pixel the mean of its block.
Raster shrunk(const Raster& r, int factor) {
    Raster out;
    out.width = r.width / factor;
    out.height = r.height / factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    sum += r.pixels[at(x * factor + dx, y * factor + dy, r.width)];
                }
            }
            out.pixels[at(x, y, out.width)] = static_cast<std::uint8_t>(sum / (factor * factor));
        }
    }
    return out;
}

struct Read {
    FoundBarcode barcode;  // box in the coordinates of the picture read
    bool linear = false;
};

std::optional<Read> readOneAt(const Raster& r, int scale) {
    const ZXing::ImageView view(r.pixels.data(), r.width, r.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    // One symbol a read: this release's merge of several results of one content can stop the
    // program on an assertion, so every further symbol is read once the first is whitened out.
    hints.setTryHarder(true).setTryRotate(true).setTryDownscale(false).setMaxNumberOfSymbols(1);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    Read read;
    read.barcode.bytes.assign(result.bytes().begin(), result.bytes().end());
    read.barcode.symbology = ZXing::ToString(result.format());
    read.linear =
        ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(result.format());
    const ZXing::Position& p = result.position();
    Box box{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int k = 1; k < 4; ++k) {
        box = unite(box, Box{p[k].x, p[k].y, p[k].x, p[k].y});
    }
    read.barcode.left = box.left * scale;
    read.barcode.top = box.top * scale;
    read.barcode.right = box.right * scale + scale - 1;
    read.barcode.bottom = box.bottom * scale + scale - 1;
    return read;
}

std::optional<Read> readOne(const Raster& r, bool shrinking) {
    std::optional<Read> read = readOneAt(r, 1);
    for (int factor = 2;
         shrinking && !read && factor <= 4 && std::min(r.width, r.height) >= ShrinkFrom;
         factor *= 2) {
        read = readOneAt(shrunk(r, factor), factor);
    }
    return read;
}

Box boxOf(const FoundBarcode& f) {
    return {f.left, f.top, f.right, f.bottom};
}

// The whole of a symbol read along a line: the marks the line crosses, kept near the line.
Box wholeSymbol(const Box& line, const Located& l) {
    const int length = std::max(widthOf(line), heightOf(line));
    const Box near = grown(line, length / 8 + l.cell);
    const Box cells = clipped(Box{line.left / l.cell - 1, line.top / l.cell - 1,
                                  line.right / l.cell + 1, line.bottom / l.cell + 1},
                              l.gridWidth, l.gridHeight);
    Box whole = line;
    const Box limit = grown(line, 2 * length);
    for (int y = cells.top; y <= cells.bottom; ++y) {
        for (int x = cells.left; x <= cells.right; ++x) {
            const std::uint32_t m = l.marks[at(x, y, l.gridWidth)];
            if (m == 0) {
                continue;
            }
            const Box& g = l.markBoxes[m - 1];
            const Box mark{g.left * l.cell, g.top * l.cell, g.right * l.cell + l.cell - 1,
                           g.bottom * l.cell + l.cell - 1};
            // A bar reaches across the line; a frame or a neighbour reaching far past the
            // symbol is not part of it.
            if (mark.left >= near.left && mark.right <= near.right && mark.top >= limit.top &&
                mark.bottom <= limit.bottom) {
                whole = unite(whole, mark);
            }
        }
    }
    return whole;
}

void whiten(Raster& r, const Box& b) {
    const Box c = clipped(b, r.width, r.height);
    for (int y = c.top; y <= c.bottom; ++y) {
        std::fill_n(&r.pixels[at(c.left, y, r.width)], c.right - c.left + 1, std::uint8_t{255});
    }
}

// At most this many symbols are read from one place.
constexpr int MaxSymbolsPerRegion = 16;

// Every symbol of `crop` (whose top left corner lies at `origin` in the picture), each
// whitened once read so that the next read finds another.
std::vector<FoundBarcode> readAll(Raster crop, int originX, int originY, const Located& l,
                                  bool shrinking) {
    std::vector<FoundBarcode> found;
    std::vector<Box> done;  // what was whitened for each of `found`, in picture coordinates
    for (int round = 0; round < MaxSymbolsPerRegion; ++round) {
        std::optional<Read> read = readOne(crop, shrinking);
        if (!read) {
            break;
        }
        FoundBarcode& f = read->barcode;
        f.left += originX;
        f.right += originX;
        f.top += originY;
        f.bottom += originY;
        const Box symbol = read->linear ? wholeSymbol(boxOf(f), l) : boxOf(f);
        // A part of a symbol already read, left over by its whitening: whitened wider, not
        // counted again. (A symbol of the same content beside it is another symbol.)
        bool again = false;
        for (std::size_t k = 0; k < done.size(); ++k) {
            again = again || (intersects(boxOf(f), done[k]) && found[k].bytes == f.bytes);
        }
        Box blank = grown(symbol, std::max(2, l.cell));
        if (again) {
            blank = grown(symbol, std::max(widthOf(symbol), heightOf(symbol)) / 4);
        } else {
            f.left = symbol.left;
            f.top = symbol.top;
            f.right = symbol.right;
            f.bottom = symbol.bottom;
            found.push_back(f);
            done.push_back(blank);
        }
        whiten(crop, Box{blank.left - originX, blank.top - originY, blank.right - originX,
                         blank.bottom - originY});
    }
    return found;
}

}  // namespace

PictureKind kindOf(std::string_view head) {
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return PictureKind::Png;
    }
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return PictureKind::Jpeg;
    }
    return PictureKind::Other;
}

bool readHeader(const std::string& bytes, Header* header, std::string* why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    int channels = 0;
    if (stbi_info_from_memory(data, length, &header->width, &header->height, &channels) != 1) {
        // The library refuses a PNG header of more pixels than it can count: its dimensions
        // are read here then, from where a PNG file keeps them.
        if (kindOf(bytes) == PictureKind::Png && bytes.size() >= 25 &&
            bytes.compare(12, 4, "IHDR") == 0) {
            const auto big = [&bytes](std::size_t at) {
                long long n = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    n = n << 8 | static_cast<unsigned char>(bytes[at + k]);
                }
                return n;
            };
            header->width = static_cast<int>(std::min(big(16), 0x7FFFFFFFLL));
            header->height = static_cast<int>(std::min(big(20), 0x7FFFFFFFLL));
            header->sixteenBit = bytes[24] == 16;
            return true;
        }
        const char* reason = stbi_failure_reason();
        *why = std::string("the picture cannot be decoded (") + (reason ? reason : "?") + ")";
        return false;
    }
    header->sixteenBit = stbi_is_16_bit_from_memory(data, length) == 1;
    return true;
}

long long budgetPixels(const Header& header) {
    return static_cast<long long>(header.width) * header.height * (header.sixteenBit ? 2 : 1);
}

bool decodeGrey(const std::string& bytes, Raster* grey, std::string* why, bool* outOfMemory) {
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)),
                              &width, &height, &channels, 1),
        stbi_image_free);
    *outOfMemory = false;
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        *outOfMemory = reason != nullptr && std::strcmp(reason, "outofmem") == 0;
        // The library does not always say it ran out of memory: a picture whose header it reads
        // fails for want of memory when the memory its pixels take cannot be had now.
        Header header;
        std::string ignored;
        if (!*outOfMemory && readHeader(bytes, &header, &ignored)) {
            void* room = std::malloc(static_cast<std::size_t>(budgetPixels(header)) * 8);
            *outOfMemory = room == nullptr;
            std::free(room);
        }
        *why = std::string("the picture cannot be decoded (") + (reason ? reason : "?") + ")";
        return false;
    }
    grey->width = width;
    grey->height = height;
    grey->pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) *
                                                         static_cast<std::size_t>(height));
    return true;
}

Located locate(const Raster& picture) {
    Located l;
    const long long pixels = static_cast<long long>(picture.width) * picture.height;
    while (pixels / (static_cast<long long>(l.cell) * l.cell) > GridCells) {
        ++l.cell;
    }
    l.gridWidth = (picture.width + l.cell - 1) / l.cell;
    l.gridHeight = (picture.height + l.cell - 1) / l.cell;
    if (l.gridWidth == 0 || l.gridHeight == 0) {
        return l;
    }
    std::vector<std::uint8_t> grid(
        static_cast<std::size_t>(l.gridWidth) * static_cast<std::size_t>(l.gridHeight), 255);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = &picture.pixels[at(0, y, picture.width)];
        std::uint8_t* cells = &grid[at(0, y / l.cell, l.gridWidth)];
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t& c = cells[x / l.cell];
            c = std::min(c, row[x]);
        }
    }
    findMarks(darkCells(grid, l.gridWidth, l.gridHeight), &l);

    std::vector<Box> seeds;
    for (const Box& b : l.markBoxes) {
        if (widthOf(b) + heightOf(b) > 2) {  // a speck of one cell is noise
            seeds.push_back(b);
        }
    }
    for (const Box& c : clusters(std::move(seeds))) {
        const Box b{c.left * l.cell, c.top * l.cell,
                    std::min(picture.width - 1, c.right * l.cell + l.cell - 1),
                    std::min(picture.height - 1, c.bottom * l.cell + l.cell - 1)};
        if (std::max(widthOf(b), heightOf(b)) >= MinRegionLong &&
            std::min(widthOf(b), heightOf(b)) >= MinRegionShort) {
            l.regions.push_back(b);
        }
    }
    if (l.regions.size() > MaxRegions) {
        std::sort(l.regions.begin(), l.regions.end(), [](const Box& a, const Box& b) {
            return static_cast<long long>(widthOf(a)) * heightOf(a) >
                   static_cast<long long>(widthOf(b)) * heightOf(b);
        });
        l.regions.resize(MaxRegions);
    }
    std::vector<Box> ordered;
    for (const std::size_t i : readingOrder(l.regions)) {
        ordered.push_back(l.regions[i]);
    }
    l.regions = std::move(ordered);
    return l;
}

std::vector<FoundBarcode> readRegion(const Raster& picture, const Located& located,
                                     std::size_t index) {
    const Box& region = located.regions[index];
    const int margin = std::max(2 * located.cell, std::min(widthOf(region), heightOf(region)) / 3);
    const Box area = clipped(grown(region, margin), picture.width, picture.height);
    Raster crop;
    crop.width = widthOf(area);
    crop.height = heightOf(area);
    crop.pixels.resize(static_cast<std::size_t>(crop.width) *
                       static_cast<std::size_t>(crop.height));
    for (int y = 0; y < crop.height; ++y) {
        std::copy_n(&picture.pixels[at(area.left, area.top + y, picture.width)], crop.width,
                    &crop.pixels[at(0, y, crop.width)]);
    }
    // The other places are another read's: whitened here, so that no symbol is read twice.
    for (std::size_t j = 0; j < located.regions.size(); ++j) {
        const Box other = grown(located.regions[j], located.cell);
        if (j != index && intersects(other, area)) {
            whiten(crop, Box{other.left - area.left, other.top - area.top, other.right - area.left,
                             other.bottom - area.top});
        }
    }
    return readAll(std::move(crop), area.left, area.top, located, true);
}

std::vector<FoundBarcode> readRest(const Raster& picture, const Located& located, bool whole) {
    if (whole) {
        return readAll(picture, 0, 0, located, true);
    }
    Raster rest = picture;
    for (const Box& region : located.regions) {
        whiten(rest, grown(region, located.cell));
    }
    return readAll(std::move(rest), 0, 0, located, false);
}

std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&boxes](std::size_t a, std::size_t b) {
        return boxes[a].top < boxes[b].top;
    });
    std::size_t i = 0;
    while (i < order.size()) {
        int lineBottom = boxes[order[i]].bottom;
        std::size_t j = i + 1;
        while (j < order.size() && boxes[order[j]].top <= lineBottom) {
            lineBottom = std::max(lineBottom, boxes[order[j]].bottom);
            ++j;
        }
        std::stable_sort(
            order.begin() + static_cast<std::ptrdiff_t>(i),
            order.begin() + static_cast<std::ptrdiff_t>(j),
            [&boxes](std::size_t a, std::size_t b) { return boxes[a].left < boxes[b].left; });
        i = j;
    }
    return order;
}

}  // namespace reading
}  // namespace tools
