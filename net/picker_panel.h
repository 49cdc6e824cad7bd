// What the address picker's panels share beyond the item utilities: their texts, from the
// application's 'STR#' resources when present, else built-in copies, and their failure alert.
#pragma once
#include <cstdint>

#include "tessera/core.h"

namespace tessera::net {

// String index (from 1) of 'STR#' id as a length-prefixed text; the built-in copy when the
// application has no readable list with that string (empty when there is none either).
void PickerString(int16_t id, uint16_t index, unsigned char text[256]);
// Tells the user that resolving failed with error: shows 'ALRT' id modally (a built-in
// alert when the application has none) until its OK item is hit.
void PickerAlert(int16_t id, TSError error);
// The last alert (id 0 when none since the last call); for tests.
void PickerLastAlert(int16_t* id, TSError* error);

}  // namespace tessera::net
