// The host windows behind the drawing contexts: plugs the display layer's windows into
// the window procedures the contexts call.
#pragma once

namespace window_host {

// Fills the window procedures that are not set yet (once the tool opens).
void Register();

}  // namespace window_host
