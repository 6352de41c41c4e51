// A character-map font described by a property list, as a label asks for one: the bytes are the list,
// which names its grid image beside it (the scratch folder holds the placeholder interface sheet's and
// title's images, a few hundred pixels each way) and the cell size; the grid is cut into the letters of
// an atlas, and a few are looked up.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/fonts/FontCharMap.h"

namespace {

constexpr std::u32string_view kLetters = U" 09AZaz.\u00E9\u4E2D";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static const bool ready = [&environment] {
        kelvor::fuzz::FuzzEnvironment::useRecordingDevice();
        for (const char* image : {"guiv2.png", "title.png"})
            std::filesystem::copy_file(kelvor::fuzz::FuzzEnvironment::assetPath(image),
                                       environment.scratchPath() + "/" + image,
                                       std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)ready;
    ax::FontCharMap* font = ax::FontCharMap::createWithPlist(environment.writeFile("font.plist", data, size));
    if (!font)
        return 0;
    ax::FontAtlas* atlas = font->createFontAtlas();
    if (!atlas)
        return 0;
    size_t digest = 0;
    for (char32_t letter : kLetters) {
        ax::FontLetterDefinition definition;
        if (atlas->getLetterDefinitionForChar(letter, definition))
            digest += size_t(definition.U + definition.V) + size_t(definition.xAdvance);
    }
    kelvor::fuzz::FuzzEnvironment::keep(digest);
    atlas->release();
    return 0;
}
