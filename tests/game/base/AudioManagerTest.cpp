/*
 * Drives the audio manager against the real audio engine and reads back the volume, pitch and file
 * path that each started instance ended up with. The manager is a singleton shared by the tests,
 * so the fixture stops music and ambience on both sides of a test and loads a small configuration
 * of step and ambience groups before it. Play calls return an engine id or -1, and that id is the
 * key to the checks. Ambience is checked after update() has run, and fades are driven by stepping
 * the director's action manager by hand, so no test waits for a real fade.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "audio/AudioEngine.h"
#include "base/actions/ActionManager.h"
#include "base/Director.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "support/LogCapture.h"
#include "world/Player.h"

namespace {

using kelvor::AudioManager;

// Builds the list form used under a configuration group: a vector of string values, one per sound
// name.
ax::ValueVector names(std::initializer_list<const char*> list)
{
    ax::ValueVector out;
    for (const char* name : list)
        out.emplace_back(name);
    return out;
}

// An id the engine no longer knows gives -1, which cannot be confused with an instance that plays
// silently at 0.
float volumeOf(int id)
{
    const ax::AudioEngine::AudioInfo* info = ax::AudioEngine::getInfo(id);
    return info ? info->volume : -1.0f;
}

// The placeholder assets hold every sound named here; OpenAL Soft plays them on its null output.
class AudioManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(kelvor::GameManager::getInstance(), nullptr);
        audio = AudioManager::getInstance();
        ASSERT_NE(audio, nullptr);
        audio->stopMusic();
        audio->stopAmbience();
        ax::ValueMap configuration;
        ax::ValueMap steps;
        // The "steps" group has one list per variant, and "default" serves the variants without a
        // list of their own. It holds two sounds, so a fallback may give either of them.
        steps["grass"] = ax::Value(names({"forest_rain_01_15"}));
        steps["default"] = ax::Value(names({"jetpack", "thunder_14"}));
        configuration["steps"] = ax::Value(std::move(steps));
        ax::ValueMap ambience;
        ambience["pair"] = ax::Value(names({"wind_desert_01_30", "forest_rain_01_15"}));
        ambience["three"] = ax::Value(names({"wind_desert_01_30", "forest_rain_01_15", "rain_forest_02_15"}));
        ambience["single"] = ax::Value(names({"thunder_14"}));
        configuration["ambience"] = ax::Value(std::move(ambience));
        audio->configure(configuration);
    }

    // A tween's first step only starts it.
    void fade(float duration)
    {
        audio->fadeOutMusic(duration);
        // The manager's parent is in no running scene here; its tween still has to advance.
        audio->resume();
        ax::Director::getInstance()->getActionManager()->update(0.0f);
    }

    void TearDown() override
    {
        audio->stopMusic();
        audio->stopAmbience();
    }

    AudioManager* audio = nullptr;
};

// The calls follow each other at once, so the second "click" falls inside the tenth of a second
// and gives -1, the same result as an unknown name. The hold-back is kept per name, which is why
// "jetpack" still starts.
TEST_F(AudioManagerTest, TheSameSoundRestartsOnlyAfterATenthOfASecond)
{
    const int first = audio->playSound("click", 1.0f, 0.0f, 0.5f);
    ASSERT_GE(first, 0);
    EXPECT_FLOAT_EQ(volumeOf(first), 0.5f);
    EXPECT_EQ(audio->playSound("click", 1.0f, 0.0f, 0.5f), -1);
    EXPECT_GE(audio->playSound("jetpack", 1.2f, 0.0f, 0.5f), 0) << "another name is not held back";
    EXPECT_EQ(audio->playSound("no-such-sound", 1.0f, 0.0f, 1.0f), -1);
}

TEST_F(AudioManagerTest, VariantsFallBackToTheGroupDefaultAndPitchStaysWithinTheSpread)
{
    for (int i = 0; i < 20; ++i) {
        // A sound name can come up again two rounds later. Without this pause that would fall
        // inside the tenth of a second in which a name is held back, and the play call would
        // return -1.
        usleep(110000);
        const int id = audio->playSoundVariant("steps", i % 2 ? "grass" : "mud", 0.4f, 0.0f, 1.0f);
        ASSERT_GE(id, 0) << i;
        const ax::AudioEngine::AudioInfo* info = ax::AudioEngine::getInfo(id);
        ASSERT_NE(info, nullptr);
        if (i % 2)
            EXPECT_EQ(info->filePath.find("forest_rain_01_15.ogg") != std::string::npos, true) << info->filePath;
        else
            EXPECT_TRUE(info->filePath.find("jetpack.ogg") != std::string::npos ||
                        info->filePath.find("thunder_14.ogg") != std::string::npos)
                << info->filePath;
        // The spread of 0.4 is the full width around a pitch of 1, so half of it lies on either
        // side: 0.8 to 1.2.
        EXPECT_GE(info->pitch, 0.8f);
        EXPECT_LE(info->pitch, 1.2f);
    }
    EXPECT_EQ(audio->playSoundVariant("birds", "any", 0.0f, 0.0f, 1.0f), -1);
}

TEST_F(AudioManagerTest, PlacedSoundsFadeWithDistanceAndPanBeyondAFifth)
{
    const ax::Vec2 listener(5000.0f, -3000.0f);
    // At loudness 1 the gain falls in a straight line to 0 at 2000 points and goes on below it:
    // 2400 points give -0.2. Loudness 2 stretches the range to 4800, so the same distance gives
    // 0.5. Loudness 0.5 keeps the 2000 and halves the gain instead: 1000 points give 0.25. A
    // vertical offset does not pan.
    struct Case {
        ax::Vec2 offset;
        float loudness;
        float gain;
        float pan;
    } cases[] = {
        {{-1920.0f, 0.0f}, 1.0f, 1.0f - 1920.0f / 2000.0f, -1.0f},
        {{10.0f, 0.0f}, 1.0f, 1.0f - 10.0f / 2000.0f, 0.0f},
        {{760.0f, 0.0f}, 1.0f, 1.0f - 760.0f / 2000.0f, 0.5f},
        {{0.0f, 2400.0f}, 1.0f, 1.0f - 2400.0f / 2000.0f, 0.0f},
        {{0.0f, 2400.0f}, 2.0f, 1.0f - 2400.0f / 4800.0f, 0.0f},
        {{0.0f, 1000.0f}, 0.5f, (1.0f - 1000.0f / 2000.0f) * 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        AudioManager::Placement placement = AudioManager::placeSound(listener + c.offset, listener, c.loudness);
        EXPECT_NEAR(placement.gain, c.gain, 1e-5f) << c.offset.x << "," << c.offset.y;
        EXPECT_FLOAT_EQ(placement.pan, c.pan) << c.offset.x;
    }
    // playSoundAt takes no listener, so the current player has to stand at the listening point
    // first. The position goes back to the origin at the end because the player outlives the test.
    kelvor::Player::getCurrent()->setPosition(listener);
    const int far = audio->playSoundAt("thunder_14", listener + ax::Vec2(0.0f, 2400.0f), 1.0f, 1.0f);
    ASSERT_GE(far, 0);
    EXPECT_FLOAT_EQ(volumeOf(far), 0.0f) << "beyond the range a sound starts silent";
    // A distance of 1920 out of 2000 leaves a gain of 0.04. The name differs from the sound before
    // it, so the hold-back for repeated names plays no part.
    const int near = audio->playSoundAt("jetpack", listener + ax::Vec2(-1920.0f, 0.0f), 1.0f, 1.0f);
    EXPECT_NEAR(volumeOf(near), 0.04f, 1e-5f);
    kelvor::Player::getCurrent()->setPosition(ax::Vec2());
}

TEST_F(AudioManagerTest, AmbienceCrossfadesTheTwoTracksAroundItsPosition)
{
    // Position 0.25 over three tracks lies at 0.25 x 2 = 0.5, halfway between the first and the
    // second. Both get half of the volume 0.8, which is 0.4.
    audio->setAmbience("ambience.three", 0.25f, 0.8f);
    audio->update(0.0f);
    const int a = audio->getAmbienceTrackId("wind_desert_01_30");
    const int b = audio->getAmbienceTrackId("forest_rain_01_15");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(audio->getAmbienceTrackId("rain_forest_02_15"), -1) << "a track outside the pair is not started";
    EXPECT_NEAR(volumeOf(a), 0.4f, 1e-5f);
    EXPECT_NEAR(volumeOf(b), 0.4f, 1e-5f);

    // Now 0.75 x 2 = 1.5, halfway between the second and the third track. The first falls to 0 but
    // goes on playing, so its id must not change.
    audio->setAmbience("ambience.three", 0.75f, 0.8f);
    audio->update(0.0f);
    EXPECT_EQ(audio->getAmbienceTrackId("wind_desert_01_30"), a) << "a track keeps its instance";
    EXPECT_FLOAT_EQ(volumeOf(a), 0.0f);
    EXPECT_NEAR(volumeOf(b), 0.4f, 1e-5f);
    EXPECT_NEAR(volumeOf(audio->getAmbienceTrackId("rain_forest_02_15")), 0.4f, 1e-5f);

    audio->stopAmbience();
    EXPECT_EQ(ax::AudioEngine::getInfo(a), nullptr);
    // Groups play side by side. "pair" at position 0 gives its first track the full volume and its
    // second none, "single" gives 0.3 x 0.5 = 0.15, and a group without configuration must not
    // disturb the others.
    audio->setAmbience("ambience.pair", 0.0f, 1.0f);
    audio->setAmbience("ambience.single", 0.3f, 0.5f);
    audio->setAmbience("ambience.missing", 0.5f, 1.0f);
    audio->update(0.0f);
    const int again = audio->getAmbienceTrackId("wind_desert_01_30");
    ASSERT_GE(again, 0);
    EXPECT_FLOAT_EQ(volumeOf(again), 1.0f);
    EXPECT_FLOAT_EQ(volumeOf(audio->getAmbienceTrackId("forest_rain_01_15")), 0.0f);
    EXPECT_NEAR(volumeOf(audio->getAmbienceTrackId("thunder_14")), 0.15f, 1e-5f) << "one track plays at position x volume";

    // Positions at and beyond the ends must not break the choice of a track pair. After them,
    // position 1 still has to silence the first track and bring the second to practically full
    // volume.
    for (float beyond : {1.0f, 7.0f, -3.0f}) {
        audio->setAmbience("ambience.pair", beyond, 1.0f);
        audio->update(0.0f);
    }
    audio->setAmbience("ambience.pair", 1.0f, 1.0f);
    audio->update(0.0f);
    EXPECT_FLOAT_EQ(volumeOf(again), 0.0f);
    EXPECT_NEAR(volumeOf(audio->getAmbienceTrackId("forest_rain_01_15")), 0.9999999f, 1e-6f);
}

TEST_F(AudioManagerTest, AFadeStopsTheMusicAndANewTuneCancelsIt)
{
    // The tween is stepped past its end with no music playing, so its closing stop has nothing to
    // act on.
    fade(2.0f);
    auto* scheduler = ax::Director::getInstance()->getActionManager();
    scheduler->update(2.5f);
    EXPECT_EQ(audio->getMusicId(), -1) << "a fade without music is harmless";

    audio->playTitleMusic();
    const int music = audio->getMusicId();
    ASSERT_GE(music, 0);
    fade(2.0f);
    // One second of a two-second fade leaves half the volume.
    scheduler->update(1.0f);
    EXPECT_NEAR(volumeOf(music), 0.5f, 0.01f);
    audio->playTitleMusic();
    const int next = audio->getMusicId();
    ASSERT_GE(next, 0);
    EXPECT_EQ(ax::AudioEngine::getInfo(music), nullptr);
    // These two seconds would have carried the first fade past its end. The new tune must keep
    // both its id and its full volume.
    scheduler->update(2.0f);
    EXPECT_EQ(audio->getMusicId(), next) << "the cancelled fade no longer touches the music";
    EXPECT_FLOAT_EQ(volumeOf(next), 1.0f);

    fade(1.0f);
    // The two steps add up to 1.1 seconds, just past the fade's length, and its end both clears
    // the music id and ends the engine instance.
    scheduler->update(0.5f);
    scheduler->update(0.6f);
    EXPECT_EQ(audio->getMusicId(), -1);
    EXPECT_EQ(ax::AudioEngine::getInfo(next), nullptr);
}

}
