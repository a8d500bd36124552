// Format-option tokens: rewrite the field that the preceding field token emitted.
#include "edit/edit_state.h"

void handleOptionToken(EditState* state, std::uint8_t option) {
    (void)state;
    (void)option;
}
