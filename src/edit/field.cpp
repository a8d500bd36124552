// Field tokens: the data element a field code names, appended to the output.
#include "edit/edit_state.h"

void handleFieldToken(EditState* state, std::uint8_t fieldCode) {
    state->elementId[0] = state->elementId[1] = state->elementId[2] = 0;
    state->subfileType[0] = state->subfileType[1] = 0;
    state->fieldLength = 0;
    state->lastFieldCode = fieldCode;
}
