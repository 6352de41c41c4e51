/*
 * Runs the main loop of the process: run() puts the launch hook and the frame loop between the
 * start and end of the platform's timer period, and runLoop() alternates between waiting and
 * director turns. Time is counted in ticks of one replaceable clock, and the animation interval is
 * converted with the clock current at that moment, so a clock has to be installed before the
 * interval is set. The language queries cut the user's locale down to its leading lower-case
 * letters.
 */
#include "platform/Application.h"

#include <array>
#include <cstring>

#include "base/Clock.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/RenderView.h"
#include "platform/linux/LinuxShell.h"

namespace ax {

namespace {

// Points to the application constructed last.
Application* instance = nullptr;

struct LanguageCode {
    std::string_view code;
    Language language;
};

constexpr LanguageCode kLanguages[] = {
    {"zh", Language::CHINESE},    {"fr", Language::FRENCH},     {"it", Language::ITALIAN},
    {"de", Language::GERMAN},     {"es", Language::SPANISH},    {"nl", Language::DUTCH},
    {"ru", Language::RUSSIAN},    {"ko", Language::KOREAN},     {"ja", Language::JAPANESE},
    {"hu", Language::HUNGARIAN},  {"pt", Language::PORTUGUESE}, {"ar", Language::ARABIC},
    {"nb", Language::NORWEGIAN},  {"nn", Language::NORWEGIAN},  {"no", Language::NORWEGIAN},
    {"pl", Language::POLISH},     {"tr", Language::TURKISH},    {"uk", Language::UKRAINIAN},
    {"ro", Language::ROMANIAN},   {"bg", Language::BULGARIAN},  {"be", Language::BELARUSIAN},
};

// The language part of "ll_CC.codeset@modifier", lower case letters only.
std::string_view languageOf(std::string_view locale)
{
    // "de_DE.UTF-8" stops at the underscore and gives "de"; "C" gives an empty view. The result
    // points into the caller's text.
    size_t length = 0;
    while (length < locale.size() && locale[length] >= 'a' && locale[length] <= 'z')
        ++length;
    return locale.substr(0, length);
}

}

Application::Application() : clock(&Clock::system())
{
    instance = this;
}

Application::~Application()
{
    // A later application may have taken the slot, so only the current holder empties it.
    if (instance == this)
        instance = nullptr;
}

Application* Application::getInstance()
{
    return instance;
}

void Application::setClock(const Clock* newClock)
{
    // Null brings back the system clock, so the pacing code can use the pointer unchecked. The
    // clock is not owned and must outlive its use here.
    clock = newClock ? newClock : &Clock::system();
}

int Application::run()
{
    platform::writeStartupRegistryValue();
    const uint32_t timerPeriod = platform::beginTimerPeriod();
    // Taken before the launch hooks: a launch that outlasts the interval starts its first frame at once.
    const int64_t lastFrame = clock->now();
    // The context attributes come before the launch hook because that hook is expected to install
    // the render view.
    initGraphicsContextAttributes();
    const int result = onLaunch() ? 0 : 1;
    if (result == 0)
        runLoop(lastFrame);
    // Zero means no period was begun. A failed launch passes through here too, so a begun period
    // is ended either way.
    if (timerPeriod != 0)
        platform::endTimerPeriod(timerPeriod);
    return result;
}

void Application::runLoop(int64_t lastFrame)
{
    Director* director = Director::getInstance();
    RenderView* view = director->getRenderView();
    if (!view) {
        logError("{}[Application] The launch hook installed no render view\n");
        return;
    }
    // The view is still used after the last director turn, so the loop holds its own reference.
    view->retain();
    while (!view->windowShouldClose()) {
        const int64_t now = clock->now();
        const int64_t elapsed = now - lastFrame;
        if (elapsed < animationInterval) {
            waitForNextFrame(elapsed);
            continue;
        }
        // The next interval counts from this frame's real start, so a late frame shifts the
        // schedule and no burst of catch-up frames follows.
        lastFrame = now;
        director->mainLoop();
        view->pollEvents();
    }
    // The closing turn must come after end(), and both are skipped when the graphics context is
    // not ready.
    if (view->isGraphicsContextReady()) {
        director->end();
        director->mainLoop();
    }
    view->release();
}

void Application::waitForNextFrame(int64_t elapsed)
{
    if (const int32_t wait = millisecondsToSleep(animationInterval - elapsed, clock->frequency()))
        clock->sleepMilliseconds(wait);
}

int32_t Application::millisecondsToSleep(int64_t remainingTicks, int64_t frequency)
{
    // Wake 1 ms early and spin the rest, so a frame never starts late by a scheduler slice.
    const auto wait = int32_t(remainingTicks * 1000 / frequency - 1);
    // At 1,000,000 ticks a second, 16,000 ticks left give 16 - 1 = 15 ms of sleep. With 2,900 left
    // the result is 2 - 1 = 1, which counts as 0, so the shortest sleep is 2 ms.
    return wait > 1 ? wait : 0;
}

void Application::setAnimationInterval(float interval)
{
    // Seconds become whole ticks, with the fraction dropped: 1/60 s at 1,000,000 ticks a second is
    // 16,666.
    animationInterval = int64_t(float(clock->frequency()) * interval);
}

Language Application::languageFromLocale(std::string_view locale)
{
    const std::string_view language = languageOf(locale);
    // Chinese is settled before the table because its region matters: "zh_TW.UTF-8" leaves
    // "_TW.UTF-8" and is traditional, while "zh_CN" is not.
    if (language == "zh") {
        const std::string_view region = locale.substr(language.size());
        return region.starts_with("_TW") ? Language::CHINESE_TRADITIONAL : Language::CHINESE;
    }
    for (const LanguageCode& entry : kLanguages) {
        if (entry.code == language)
            return entry.language;
    }
    return Language::ENGLISH;
}

Language Application::getCurrentLanguage()
{
    return languageFromLocale(platform::userLocale());
}

const char* Application::getCurrentLanguageCode()
{
    // The buffer is shared by all calls: the pointer stays valid, but the next call overwrites the
    // text.
    static std::array<char, 3> code{};
    const std::string_view language = languageOf(platform::userLocale());
    const std::string_view chosen = language.size() >= 2 ? language.substr(0, 2) : std::string_view("en");
    std::memcpy(code.data(), chosen.data(), 2);
    code[2] = '\0';
    return code.data();
}

bool Application::openURL(std::string_view url)
{
    return platform::openUrl(url);
}

int32_t messageBox(std::string_view text, std::string_view title, int32_t)
{
    logError("{}{}: {}\n", title, MultilineText{text});
    return 1;
}

}
