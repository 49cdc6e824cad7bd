// The limits of the styled-text conversions, exported for callers.
#include "display/text/style_stream.h"
#include "tessera/display.h"

const uint32_t kMaximumNameLength = uint32_t(stylestream::kNameMax);
const uint32_t kMaximumTextRunCount = 64;
const uint32_t kATSUStyleStreamHeaderSize = uint32_t(stylestream::kHeaderSize);
