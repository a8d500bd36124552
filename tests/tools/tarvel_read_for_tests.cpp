// The tests read pictures with the reader program of this build: the test program is not beside
// it, as the tools are.
#include "image/picture_scan.h"

namespace {

const bool readerNamed = (tools::setReaderProgram(VELL_TARVEL_READ), true);

}  // namespace
