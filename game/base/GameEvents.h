#pragma once

// The names of the custom events through which the game's parts tell each other about changes of the
// player, the zone and the interface. Every event is posted and delivered synchronously on the main
// thread; its user data is valid only during delivery, so a listener copies what it keeps.

#include <string_view>

namespace kelvor::GameEvents {

// The Item whose count changed; null for a change of the whole inventory.
inline constexpr std::string_view inventoryDidChange = "inventoryDidChange";
// The active Item, or null.
inline constexpr std::string_view activeItemDidChange = "activeItemDidChange";
inline constexpr std::string_view playerSkillDidChange = "playerSkillDidChange";
// A float: the new steam value.
inline constexpr std::string_view steamDidChange = "steamDidChange";
inline constexpr std::string_view steamCooldownDidBegin = "steamCooldownDidBegin";
inline constexpr std::string_view steamCooldownDidEnd = "steamCooldownDidEnd";
// A float: the new value.
inline constexpr std::string_view breathDidChange = "breathDidChange";
inline constexpr std::string_view freezeDidChange = "freezeDidChange";
// An ax::Value map with "title" and "points".
inline constexpr std::string_view playerDidAchieve = "playerDidAchieve";
// Three floats: previous health, new health, maximum health.
inline constexpr std::string_view healthDidChange = "healthDidChange";
// A std::string: the message.
inline constexpr std::string_view deathMessageDidChange = "deathMessageDidChange";
inline constexpr std::string_view playerDidDie = "playerDidDie";
// The Player.
inline constexpr std::string_view playerAccessoriesDidChange = "playerAccessoriesDidChange";
// An ax::ValueMap: a copy of the applied appearance.
inline constexpr std::string_view playerDidChangeAppearance = "playerDidChangeAppearance";
// The BaseBlock used, or null from the heads-up display.
inline constexpr std::string_view playerDidActivateZoneTeleport = "playerDidActivateZoneTeleport";
inline constexpr std::string_view playerDidDeactivateZoneTeleport = "playerDidDeactivateZoneTeleport";
inline constexpr std::string_view guiWindowChangedPanel = "guiWindowChangedPanel";
// The Entity of another player's avatar.
inline constexpr std::string_view playerDidEnter = "playerDidEnter";
inline constexpr std::string_view playerDidExit = "playerDidExit";
// An int32_t: the chunk index.
inline constexpr std::string_view playerDidExploreChunk = "playerDidExploreChunk";
// An int32_t: the cell index x + width × y.
inline constexpr std::string_view metaBlockDidChange = "metaBlockDidChange";
inline constexpr std::string_view zoneStatusDidChange = "zoneStatusDidChange";
// A bool: true when the cursor entered the window.
inline constexpr std::string_view cursorEnteredWindow = "cursorEnteredWindow";
// An ax::Value: a string, or a map with "t" title, "t2" subtitle and "i" icon frame.
inline constexpr std::string_view alert = "alert";
inline constexpr std::string_view bigAlert = "bigAlert";
inline constexpr std::string_view accomplishmentAlert = "accomplishmentAlert";
// Posted by the engine's view when the window's size changes.
inline constexpr std::string_view windowResized = "glview_window_resized";

}
