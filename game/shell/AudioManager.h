#pragma once

// The game's music, ambience and sound effects: a node under the game manager. Only what the game
// manager calls exists yet; the sounds themselves come with the audio manager's own work.

#include "base/Node.h"
#include "base/Value.h"

namespace kelvor {

class AudioManager : public ax::Node {
public:
    static AudioManager* getInstance();
    static void destroyInstance();

    // The server configuration's "audio" section.
    void configure(const ax::ValueMap& audio);
    void update(float dt) override;
    void stopAmbience();

    const ax::ValueMap& getConfiguration() const { return configuration; }

private:
    AudioManager() = default;

    ax::ValueMap configuration;
};

}
