// The page's files, built into the program so that the studio needs nothing beside it and works
// offline.
#pragma once

#include <cstddef>
#include <vector>

namespace studio {

struct PageFile {
    const char* path;  // where the server answers it: "/", "/studio.js" ...
    const char* type;  // its media type
    const char* data;
    std::size_t size;
};

const std::vector<PageFile>& pageFiles();

}  // namespace studio
