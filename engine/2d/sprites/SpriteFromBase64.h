#pragma once

namespace ax {
class Sprite;
}

namespace ax::utils {

// A sprite of an image embedded as base64 text. The decoded texture stays in the director's texture
// cache under the key, so each image is decoded once per run: a key already cached is used whatever the
// text. Null when the text decodes to no image. Main thread only.
Sprite* createSpriteWithBase64(const char* base64Text, const char* key);

}
