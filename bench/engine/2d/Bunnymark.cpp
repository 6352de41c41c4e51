// The bunnymark beside LÖVE, SFML and SDL2: N bouncing 16x16 sprites drawn through the real
// director, renderer and GL backend in a 1536x864 window with vsync off.
//
//   bunnymark VARIANT N WARMUP_S MEASURE_S PNG
//   VARIANT: sprite -> N Sprite nodes, children of the running scene
//            batch  -> the same N sprites under one SpriteBatchNode
//
// Prints one RESULT line in the peers' format and exits 0.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include "PeerProgram.h"

namespace {

constexpr int kWidth = 1536;
constexpr int kHeight = 864;
constexpr int kSpriteSize = 16;

struct Bunny {
    float x, y, vx, vy;
};

// Park-Miller, seeded and drawn exactly as the peers do.
class ParkMiller {
public:
    double next()
    {
        seed = (seed * 16807ULL) % 2147483647ULL;
        return double(seed) / 2147483647.0;
    }

private:
    unsigned long long seed = 12345;
};

std::vector<Bunny> makeBunnies(int n)
{
    ParkMiller random;
    std::vector<Bunny> bunnies(static_cast<size_t>(n));
    for (Bunny& b : bunnies) {
        b.x = float(random.next() * (kWidth - kSpriteSize));
        b.y = float(random.next() * (kHeight - kSpriteSize));
        b.vx = float((random.next() * 2 - 1) * 250);
        b.vy = float((random.next() * 2 - 1) * 250);
    }
    return bunnies;
}

void moveBunnies(std::vector<Bunny>& bunnies, float dt)
{
    const float maxX = kWidth - kSpriteSize;
    const float maxY = kHeight - kSpriteSize;
    for (Bunny& b : bunnies) {
        float x = b.x + b.vx * dt;
        float y = b.y + b.vy * dt;
        if (x < 0) {
            x = 0;
            b.vx = -b.vx;
        } else if (x > maxX) {
            x = maxX;
            b.vx = -b.vx;
        }
        if (y < 0) {
            y = 0;
            b.vy = -b.vy;
        } else if (y > maxY) {
            y = maxY;
            b.vy = -b.vy;
        }
        b.x = x;
        b.y = y;
    }
}

// Moves the bunnies and their sprites from a scheduled per-frame update.
class Field : public ax::Node {
public:
    Field(std::vector<Bunny> start, std::vector<ax::Sprite*> shown) : bunnies(std::move(start)), sprites(std::move(shown))
    {
    }

    void update(float dt) override
    {
        if (dt > 0.05f)
            dt = 0.05f;
        moveBunnies(bunnies, dt);
        for (size_t i = 0; i < bunnies.size(); ++i)
            sprites[i]->setPositionXY(bunnies[i].x, bunnies[i].y);
    }

private:
    std::vector<Bunny> bunnies;
    std::vector<ax::Sprite*> sprites;
};

ax::Node* buildScene(const std::string& variant, ax::Texture2D* texture, int n, std::vector<ax::Sprite*>& sprites)
{
    ax::Node* parent = nullptr;
    if (variant == "batch") {
        parent = ax::SpriteBatchNode::createWithTexture(texture, size_t(n));
    } else {
        parent = ax::Node::create();
    }
    for (int i = 0; i < n; ++i) {
        ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(ax::Vec2());
        parent->addChild(sprite);
        sprites.push_back(sprite);
    }
    return parent;
}

}

int main(int argc, char** argv)
{
    const std::string variant = argc > 1 ? argv[1] : "sprite";
    const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
    const double warmup = argc > 3 ? std::atof(argv[3]) : 2;
    const double measure = argc > 4 ? std::atof(argv[4]) : 10;
    const std::string png = argc > 5 ? argv[5] : "bunny.png";
    if (variant != "sprite" && variant != "batch") {
        std::fprintf(stderr, "unknown variant\n");
        return 2;
    }

    ax::bench::openPeerWindow("bunnymark", kWidth, kHeight);
    ax::Director* director = ax::Director::getInstance();

    ax::Texture2D* texture = director->getTextureCache()->addImage(png);
    if (!texture) {
        std::fprintf(stderr, "cannot load %s\n", png.c_str());
        return 1;
    }
    texture->setNearestFiltering();

    std::vector<ax::Sprite*> sprites;
    ax::Scene* scene = ax::Scene::create();
    scene->addChild(buildScene(variant, texture, n, sprites));
    auto* field = new Field(makeBunnies(n), sprites);
    scene->addChild(field);
    field->release();
    field->scheduleUpdate();
    director->runWithScene(scene);

    ax::bench::runUntilMeasured(warmup, measure, variant, n);
}
