/*
 * Sets the contract between a platform's application and the game's delegate: hooks for the game
 * to fill in, and settings and queries for the platform to answer. Hooks with an empty body are
 * optional; the pure virtual ones must be supplied before an object can be created.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ax {

// The values are written out, so inserting a language does not renumber those after it.
enum class Language : int32_t {
    ENGLISH = 0,
    CHINESE = 1,
    CHINESE_TRADITIONAL = 2,
    FRENCH = 3,
    ITALIAN = 4,
    GERMAN = 5,
    SPANISH = 6,
    DUTCH = 7,
    RUSSIAN = 8,
    KOREAN = 9,
    JAPANESE = 10,
    HUNGARIAN = 11,
    PORTUGUESE = 12,
    ARABIC = 13,
    NORWEGIAN = 14,
    POLISH = 15,
    TURKISH = 16,
    UKRAINIAN = 17,
    ROMANIAN = 18,
    BULGARIAN = 19,
    BELARUSIAN = 20,
};

// What the platform's application answers; the game's delegate fills in the launch hooks.
class ApplicationBase {
public:
    // Destroys the director, if one exists.
    virtual ~ApplicationBase();

    virtual bool onLaunch() = 0;
    virtual void onMinimize() = 0;
    virtual void onRestore() = 0;
    virtual void onShutdownRequested() {}
    virtual void setAnimationInterval(float interval) = 0;
    virtual void setGraphicsContextAttributesHook() {}
    // An override that replaces this step has to call the hook itself.
    virtual void initGraphicsContextAttributes() { setGraphicsContextAttributesHook(); }
    virtual Language getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual int32_t getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(std::string_view url) = 0;
};

}
