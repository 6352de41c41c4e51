#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ApplicationBase.h"

namespace ax {

class Clock;

// The desktop application: registers itself as the process-wide application and paces director
// turns until the render view asks to close.
class Application : public ApplicationBase {
public:
    Application();
    ~Application() override;

    static Application* getInstance();

    // 0 after a normal end, 1 when the launch hook fails.
    int run();

    void setAnimationInterval(float interval) override;
    Language getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    int32_t getTargetPlatform() override { return 1; }
    // There is no version resource on Linux.
    std::string getVersion() override { return {}; }
    bool openURL(std::string_view url) override;

    int64_t getAnimationIntervalTicks() const { return animationInterval; }
    // Pacing reads and sleeps on this clock; tests install their own.
    void setClock(const Clock* newClock);

    static Language languageFromLocale(std::string_view locale);
    // How long the loop sleeps with that much time left before the next frame; 0: spin.
    static int32_t millisecondsToSleep(int64_t remainingTicks, int64_t frequency);

private:
    void runLoop(int64_t lastFrame);
    void waitForNextFrame(int64_t elapsed);

    int64_t animationInterval = 0;
    const Clock* clock;
};

// Shows a fatal message: on Linux an error line "TITLE: TEXT" on standard error; never blocks. Returns 1.
int32_t messageBox(std::string_view text, std::string_view title, int32_t flags);

}
