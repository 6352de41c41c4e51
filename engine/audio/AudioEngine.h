#pragma once

namespace ax {

// Sound playback through OpenAL. Not built yet: nothing is playing or cached.
class AudioEngine {
public:
    // Stops every instance and frees the decoded audio and the device.
    static void end() {}
};

}
