// Labels beside SFML's sf::Text and LÖVE's love.graphics.print: N labels of 20 characters drawn through
// the real director, renderer and GL backend in a 1536x864 window with vsync off, cleared to (32, 32, 48).
//
//   labelmark FONT MODE N WARMUP_S MEASURE_S PNG
//   FONT: ttf    -> DejaVu Sans at 16 px through FreeType and the glyph atlas
//         system -> the system font "DejaVu Sans" at 16 px, each text drawn into its own texture
//   MODE: changing -> every label shows a new text every frame
//         static   -> the texts are set once
// Label i stands at the same place in every engine; PNG is not used. Prints one RESULT line and exits 0.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Director.h"
#include "base/Scene.h"
#include "ui/Label.h"
#include "ui/fonts/FreeTypeConfig.h"

#include "PeerProgram.h"

namespace {

constexpr int kWidth = 1536;
constexpr int kHeight = 864;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 20 characters: the label's number and the frame's.
std::string labelText(int index, long frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "L%04d frame %08ld", index % 10000, frame % 100000000);
    return text;
}

// Top-left corner of label i in window pixels, y down, as the peers place it.
void labelCorner(int index, int& x, int& y)
{
    x = (index * 37) % (kWidth - 200);
    y = (index * 23) % (kHeight - 24);
}

ax::Label* makeLabel(const std::string& font, int index)
{
    ax::Label* label = ax::Label::create();
    if (font == "ttf") {
        ax::FreeTypeConfig config;
        config.fontFilePath = kFontFile;
        config.fontSize = 16;
        if (!label->setFreeTypeConfig(config))
            return nullptr;
    } else {
        label->setSystemFontName("DejaVu Sans");
        label->setSystemFontSize(16);
    }
    label->setTextColor(ax::Color4B(255, 255, 255, 255));
    label->setAnchorPoint(ax::Vec2(0, 1));
    int x = 0;
    int y = 0;
    labelCorner(index, x, y);
    label->setPosition(ax::Vec2(float(x), float(kHeight - y)));
    label->setString(labelText(index, 0));
    return label;
}

// Gives every label a new text from a scheduled per-frame update.
class Changer : public ax::Node {
public:
    explicit Changer(std::vector<ax::Label*> shown) : labels(std::move(shown)) {}

    void update(float) override
    {
        ++frame;
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setString(labelText(int(i), frame));
    }

private:
    std::vector<ax::Label*> labels;
    long frame = 0;
};

}

int main(int argc, char** argv)
{
    const std::string font = argc > 1 ? argv[1] : "ttf";
    const std::string mode = argc > 2 ? argv[2] : "changing";
    const int n = argc > 3 ? std::atoi(argv[3]) : 500;
    const double warmup = argc > 4 ? std::atof(argv[4]) : 2;
    const double measure = argc > 5 ? std::atof(argv[5]) : 10;
    if ((font != "ttf" && font != "system") || (mode != "changing" && mode != "static")) {
        std::fprintf(stderr, "unknown font or mode\n");
        return 2;
    }
    const std::string variant = font + "-" + mode;

    ax::bench::openPeerWindow("labelmark", kWidth, kHeight);
    ax::Director* director = ax::Director::getInstance();

    ax::Scene* scene = ax::Scene::create();
    std::vector<ax::Label*> labels;
    for (int i = 0; i < n; ++i) {
        ax::Label* label = makeLabel(font, i);
        if (!label) {
            std::fprintf(stderr, "cannot open %s\n", kFontFile);
            return 1;
        }
        scene->addChild(label);
        labels.push_back(label);
    }
    if (mode == "changing") {
        auto* changer = new Changer(labels);
        scene->addChild(changer);
        changer->release();
        changer->scheduleUpdate();
    }
    director->runWithScene(scene);

    ax::bench::runUntilMeasured(warmup, measure, variant, n);
}
