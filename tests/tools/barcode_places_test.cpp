// The steps that find where a picture's barcodes may lie, on small made-up grids and pictures:
// cells judged dark against their block and its neighbours, marks at the picture's edges kept
// apart, boxes that share an edge taken to meet, and reading order line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "image/barcode_places.h"
#include "image/binarizer.h"

namespace {

using tools::scan::Box;

// A grid of `blocks` x `blocks` blocks of 8 x 8 cells, each block filled by `cell(block x, block
// y, cell x, cell y)`.
template <typename Fill>
std::vector<std::uint8_t> grid(int blocks, Fill cell) {
    const int side = 8 * blocks;
    std::vector<std::uint8_t> g(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            g[static_cast<std::size_t>(y) * side + x] =
                static_cast<std::uint8_t>(cell(x / 8, y / 8, x % 8, y % 8));
        }
    }
    return g;
}

int darkCount(const std::vector<std::uint8_t>& dark) {
    return std::accumulate(dark.begin(), dark.end(), 0);
}

// A block whose cells differ by at most 24 is plain, taken as lighter than anything dark; one
// that differs by 25 has its cells judged against its mean.
TEST(DarkCells, ContrastFloorDecidesWhetherABlockIsPlain) {
    struct Case {
        const char* name;
        int light;
        int darkCells;
    } cases[] = {
        {"contrast 24: plain, no cell dark", 124, 0},
        {"contrast 25: the darker half dark", 125, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int light = c.light;
        const auto g = grid(1, [light](int, int, int x, int) { return x < 4 ? 100 : light; });
        EXPECT_EQ(darkCount(tools::scan::darkCells(g, 8, 8)), c.darkCells);
    }
}

// A plain block takes the measure of the blocks above and to its left when it is darker than
// they are: a grey block beside three blocks of marks is dark, as the marks around it are.
TEST(DarkCells, PlainBlockTakesItsNeighboursMeasure) {
    const auto g = grid(2, [](int bx, int by, int x, int) {
        if (bx == 1 && by == 1) {
            return 90;  // plain and grey
        }
        return x < 4 ? 0 : 200;  // marks: half black, half light
    });
    const std::vector<std::uint8_t> dark = tools::scan::darkCells(g, 16, 16);
    // The three blocks of marks have their black halves dark (3 x 32 cells), the grey block all
    // of its 64.
    EXPECT_EQ(darkCount(dark), 3 * 32 + 64);
    EXPECT_EQ(dark[static_cast<std::size_t>(12) * 16 + 12], 1);
}

// A mark at the right edge of a picture is not joined to one at the left edge of the row below.
TEST(BarcodePlaces, MarksAtOppositeEdgesStayApart) {
    tools::Raster picture;
    picture.width = 200;
    picture.height = 100;
    picture.pixels.assign(200 * 100, 255);
    for (int y = 40; y < 60; ++y) {
        for (int x = 0; x < 10; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * 200 + x] = 0;        // at the left edge
            picture.pixels[static_cast<std::size_t>(y) * 200 + 190 + x] = 0;  // at the right edge
        }
    }
    const tools::scan::Located located = tools::scan::locate(picture);
    ASSERT_EQ(located.regions.size(), 2u);
    EXPECT_EQ(located.regions[0].right, 9);
    EXPECT_EQ(located.regions[1].left, 190);
    EXPECT_EQ(located.regions[1].right, 199);  // the picture's last column looked at too
}

// A place is at least 16 pixels long and 6 across: anything smaller holds no barcode that can be
// read.
TEST(BarcodePlaces, SmallestPlaceIsSixteenBySix) {
    struct Case {
        const char* name;
        int width;
        int height;
        std::size_t places;
    } cases[] = {
        {"16 x 6", 16, 6, 1},
        {"6 x 16", 6, 16, 1},
        {"15 x 6", 15, 6, 0},
        {"16 x 5", 16, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::Raster picture;
        picture.width = 100;
        picture.height = 60;
        picture.pixels.assign(100 * 60, 255);
        for (int y = 21; y < 21 + c.height; ++y) {
            for (int x = 41; x < 41 + c.width; ++x) {
                picture.pixels[static_cast<std::size_t>(y) * 100 + x] = 0;
            }
        }
        EXPECT_EQ(tools::scan::locate(picture).regions.size(), c.places);
    }
}

// Boxes that share one row or column meet; boxes a pixel apart do not.
TEST(BarcodePlaces, BoxesSharingAnEdgeMeet) {
    const Box box{10, 10, 20, 20};
    struct Case {
        const char* name;
        Box other;
        bool meet;
    } cases[] = {
        {"sharing its right column", {20, 10, 30, 20}, true},
        {"sharing its left column", {0, 10, 10, 20}, true},
        {"sharing its bottom row", {10, 20, 20, 30}, true},
        {"sharing its top row", {10, 0, 20, 10}, true},
        {"a pixel to the right", {21, 10, 30, 20}, false},
        {"a pixel below", {10, 21, 20, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::scan::intersects(box, c.other), c.meet);
        EXPECT_EQ(tools::scan::intersects(c.other, box), c.meet);
    }
}

}  // namespace
