#pragma once

// Stand-ins for the desktop shell: start-up settings, the user's language and opening a link in the browser.

#include <cstdint>
#include <string>
#include <string_view>

namespace ax::platform {

// The user's messages locale from LC_ALL, LC_MESSAGES or LANG, the first one set ("fr_FR.UTF-8");
// empty when none is.
std::string userLocale();

// The start-up registry value configured another vendor's emulator: nothing to write on Linux.
inline void writeStartupRegistryValue() {}

// Sleeps are precise already, so no timer period is ever begun: always 0.
inline uint32_t beginTimerPeriod()
{
    return 0;
}
inline void endTimerPeriod(uint32_t) {}

// Hands an http:// or https:// URL to xdg-open as one argument, never through a shell.
// False for any other URL or when xdg-open cannot be started.
bool openUrl(std::string_view url);

}
