#pragma once

// The sprite sheets the game draws from: two essential ones loaded at start-up, and the world's 25
// loaded one per frame after the first sign-in of a run.

#include <array>
#include <span>
#include <string_view>

namespace kelvor {

class AssetManager {
public:
    static constexpr std::array<std::string_view, 2> essentialAssets = {"guiv2.plist", "title.plist"};
    static constexpr std::array<std::string_view, 25> gameAssets = {
        "accents+hd2.plist", "back+hd2.plist", "base+hd2.plist", "effects+hd2.plist", "entities+hd2.plist",
        "front-0+hd2.plist", "front-1+hd2.plist", "front-quality+hd2.plist", "front-whole+hd2.plist",
        "inventory+hd2.plist", "liquid+hd2.plist", "masks+hd2.plist", "signs+hd2.plist", "biome-arctic+hd2.plist",
        "biome-arctic-background+hd2.plist", "biome-brain+hd2.plist", "biome-brain-background+hd2.plist",
        "biome-deep+hd2.plist", "biome-desert+hd2.plist", "biome-desert-background+hd2.plist",
        "biome-hell+hd2.plist", "biome-hell-background+hd2.plist", "biome-space+hd2.plist",
        "biome-temperate+hd2.plist", "biome-temperate-background+hd2.plist"};

    static bool loadEssentialAssets();
    // Stops at the first sheet that does not load; true when all did (also for an empty list).
    static bool loadAssets(std::span<const std::string_view> sheets);
};

}
