// Places found from a picture's marks: dark cells that touch make a mark, marks close enough
// to be one symbol's bars make a place, and places are read top to bottom, left to right.
#include "barcode_places.h"

#include <numeric>

#include "binarizer.h"

namespace tools {
namespace scan {
namespace {

// The grid the marks are found on holds at most about this many cells: a picture larger than
// that is looked at in cells of several pixels, each as dark as its darkest pixel.
constexpr long long GridCells = 4LL * 1000 * 1000;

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

}  // namespace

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

}  // namespace scan
}  // namespace tools
