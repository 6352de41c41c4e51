// The bitmap-font description reader on a whole file (text or binary form, chosen by the file's first
// bytes); a description that reads has its tables walked as the atlas builder and the layout do.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "support/FuzzEnvironment.h"
#include "ui/fonts/BMFontConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const std::string path = environment.writeFile("font.fnt", data, size);
    if (ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(path)) {
        size_t digest = config->getAtlasName().size() + size_t(config->getCommonHeight()) + size_t(config->getFontSize());
        for (const auto& [code, glyph] : config->getFontDefDictionary())
            digest += code + std::bit_cast<uint32_t>(glyph.rect.size.width) + size_t(glyph.xAdvance);
        for (const auto& [pair, amount] : config->getKerningDictionary())
            digest += size_t(pair) + size_t(amount);
        for (uint32_t code : *config->getCharacterSet())
            digest += config->getFontDefDictionary().count(code) ? 0 : (__builtin_trap(), 0);
        kelvor::fuzz::FuzzEnvironment::keep(digest);
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
