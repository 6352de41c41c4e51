#pragma once

#include <string>

namespace ax {
class RenderView;
}

namespace ax::bench {

// The window of the programs run beside other engines: colour only, as the peers' windows are, cleared
// once a frame to the peers' (32, 32, 48), with the design resolution of the window.
RenderView* openPeerWindow(const char* name, int width, int height);

// Runs director frames until the RESULT line is printed (exit 0), or the window closes or the hard stop
// passes (exit 1). The scene is not torn down: the measurement is done and the process ends.
[[noreturn]] void runUntilMeasured(double warmupSeconds, double measureSeconds, const std::string& variant, int n);

}
