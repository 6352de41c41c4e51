// Server texts (news, alerts, names) as the game's label shows them: colon codes become icons from the
// interface sheet, the rest is laid out in a bitmap font, and the label is drawn. The first byte chooses
// whether icons are on; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "gui/MultiLabel.h"
#include "renderer/Renderer.h"
#include "support/FuzzEnvironment.h"

namespace {

// A bitmap font of the printable ASCII range on the one-pixel page the environment writes.
constexpr std::string_view kFont = "info face=\"f\" size=16\ncommon lineHeight=16 base=12 scaleW=1 scaleH=1 pages=1\n"
                                   "page id=0 file=\"pixel.png\"\nchars count=2\n"
                                   "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n"
                                   "char id=97 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=5 page=0\n";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static bool ready = [&environment] {
        environment.gameManager();
        environment.writeFile("fuzz.fnt", reinterpret_cast<const uint8_t*>(kFont.data()), kFont.size());
        return true;
    }();
    (void)ready;
    kelvor::MultiLabel* label = kelvor::MultiLabel::create("fuzz.fnt", "");
    if (label) {
        label->setIconsEnabled(data[0] & 1);
        label->setString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        label->setIconsEnabled(!(data[0] & 1));
        kelvor::fuzz::FuzzEnvironment::keep(label->getIcons().size() + size_t(label->getContentSize().width));
        // Drawn as a frame draws it, which lays the icons out, then rendered so no command outlives it.
        ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
        label->draw(renderer, ax::Mat4::IDENTITY, 0);
        renderer->render();
    }
    // The frame's pool goes as the director's loop drains it, and the label with it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
