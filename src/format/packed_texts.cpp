// Decoding a text of a table packed for flash.
#include "format/packed_texts.h"

void writePackedText(CodeUnit* field, std::uint32_t* length, const std::uint8_t* lengths,
                     const std::uint8_t (*pairs)[2], const std::uint8_t* pool, std::size_t r) {
    std::uint32_t start = 0;
    for (std::size_t k = 0; k < r; ++k) {
        start += lengths[k];
    }
    const std::uint8_t* text = pool + start;
    const std::uint8_t* const end = text + lengths[r];
    std::uint32_t n = 0;
    // The right halves of the pairs being written, the next on top; a pair's left half is
    // written first without being set aside.
    std::uint8_t pending[PairDepth];
    for (; text != end; ++text) {
        std::uint32_t b = *text;
        std::uint32_t top = 0;
        for (;;) {
            if (b >= FirstPair) {
                pending[top++] = pairs[b - FirstPair][1];
                b = pairs[b - FirstPair][0];
                continue;
            }
            field[n++] = static_cast<CodeUnit>(b);
            if (top == 0) {
                break;
            }
            b = pending[--top];
        }
    }
    *length = n;
}
