#pragma once

// Process-wide constants that several subsystems share: the game's sprite-sheet lists, the window
// event names, the event listener ids and a few fixed texts. All exist before any code runs.

#include <array>
#include <string>
#include <string_view>

namespace ax {

namespace spriteSheets {

// Loaded at start-up, before the title screen.
inline constexpr std::array<std::string_view, 2> essential{"guiv2.plist", "title.plist"};

// Loaded one per frame after the first sign-in, in this order.
inline constexpr std::array<std::string_view, 25> queued{
    "accents+hd2.plist",
    "back+hd2.plist",
    "base+hd2.plist",
    "effects+hd2.plist",
    "entities+hd2.plist",
    "front-0+hd2.plist",
    "front-1+hd2.plist",
    "front-quality+hd2.plist",
    "front-whole+hd2.plist",
    "inventory+hd2.plist",
    "liquid+hd2.plist",
    "masks+hd2.plist",
    "signs+hd2.plist",
    "biome-arctic+hd2.plist",
    "biome-arctic-background+hd2.plist",
    "biome-brain+hd2.plist",
    "biome-brain-background+hd2.plist",
    "biome-deep+hd2.plist",
    "biome-desert+hd2.plist",
    "biome-desert-background+hd2.plist",
    "biome-hell+hd2.plist",
    "biome-hell-background+hd2.plist",
    "biome-space+hd2.plist",
    "biome-temperate+hd2.plist",
    "biome-temperate-background+hd2.plist",
};

}

namespace windowEvents {

inline constexpr std::string_view close = "glview_window_close";
inline constexpr std::string_view focused = "glview_window_focused";
inline constexpr std::string_view unfocused = "glview_window_unfocused";
inline constexpr std::string_view positioned = "glview_window_positioned";
inline constexpr std::string_view resized = "glview_window_resized";

}

namespace listenerIds {

inline constexpr std::string_view touchOneByOne = "__ax_touch_one_by_one";
inline constexpr std::string_view touchAllAtOnce = "__ax_touch_all_at_once";
inline constexpr std::string_view keyboard = "__ax_keyboard";
inline constexpr std::string_view mouse = "__ax_mouse";
inline constexpr std::string_view acceleration = "__ax_acceleration";
inline constexpr std::string_view focusEvent = "__ax_focus_event";
inline constexpr std::string_view controller = "__ax_controller";

}

inline constexpr std::string_view settingsFileName = "UserDefault.bin";
// Appended to an ETC1 texture's path to name its separate alpha image.
inline constexpr std::string_view etc1AlphaSuffix = "@alpha";
inline constexpr std::string_view consolePrompt = "> ";

// Shared empty default text of the server commands and the edit box.
extern const std::string emptyText;

}
