/*
 * Renders sprites through OpenGL and judges the pixels read back from the window. The scene test
 * draws once on the GPU, then feeds the vertices, transforms and blend functions of that same
 * frame to a software rasteriser and compares the two pictures pixel by pixel. Since wrong
 * vertices would spoil both pictures alike, it also checks a few fixed positions against known
 * colours. The last test instead changes the projection between frames and watches where one
 * sprite appears. Window and canvas rows count from the bottom, PNG rows from the top, so each
 * crossing between them flips y.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "support/GLSceneFixture.h"

namespace {

using ax::Sprite;
using ax::TexturedVertex;

// Side of the square canvas and of the area read back from the window, in pixels.
constexpr int kSize = 64;

// A software stand-in for the GPU: nearest sampling, texel colour times vertex colour, then the
// blend function, one coverage per pixel and draw. It reads the sprites' own vertices, so the
// picture is made from the same geometry the GPU was given.
class ReferenceCanvas {
public:
    // Starts as opaque black, the same colour the projection test takes to mean that nothing was
    // drawn.
    ReferenceCanvas() : pixels(size_t(kSize * kSize), {0, 0, 0, 255}) {}

    void draw(const TexturedVertex* verts, const uint16_t* indices, size_t indexCount, const ax::Mat4& transform,
              const ax::Image& texels, const ax::BlendFunc& blend)
    {
        // Coverage lasts for one call: triangles of the same draw never blend twice on a pixel,
        // while a later draw blends over the earlier ones. Shapes that overlap within one call
        // would therefore show the first one only.
        std::vector<bool> covered(pixels.size(), false);
        for (size_t i = 0; i + 2 < indexCount; i += 3) {
            const TexturedVertex* t[3] = {&verts[indices[i]], &verts[indices[i + 1]], &verts[indices[i + 2]]};
            triangle(t, transform, texels, blend, covered);
        }
    }

    // Rows from the top, as a PNG stores them.
    std::vector<uint8_t> rgbaTopDown() const
    {
        std::vector<uint8_t> bytes;
        bytes.reserve(pixels.size() * 4);
        for (int y = kSize - 1; y >= 0; --y) {
            for (int x = 0; x < kSize; ++x) {
                // Colours stay floating point until here. The clamp comes before the cast because
                // a sum above 255 would otherwise wrap round to a dark value.
                for (float channel : pixels[size_t(y * kSize + x)])
                    bytes.push_back(uint8_t(std::clamp(std::lround(channel), 0L, 255L)));
            }
        }
        return bytes;
    }

private:
    using Pixel = std::array<float, 4>;

    // Factors without a case count as 0, which is right for ZERO. A scene that blends with any
    // other factor needs a case added here first.
    static float factor(ax::backend::BlendFactor f, float srcAlpha)
    {
        switch (f) {
        case ax::backend::BlendFactor::ONE:
            return 1;
        case ax::backend::BlendFactor::SRC_ALPHA:
            return srcAlpha;
        case ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA:
            return 1 - srcAlpha;
        default:
            return 0;
        }
    }

    void triangle(const TexturedVertex* const t[3], const ax::Mat4& transform, const ax::Image& texels,
                  const ax::BlendFunc& blend, std::vector<bool>& covered)
    {
        float x[3];
        float y[3];
        // The transformed x and y are taken directly as pixel coordinates; no projection is
        // applied, so one scene unit has to equal one window pixel.
        for (int k = 0; k < 3; ++k) {
            ax::Vec3 p;
            transform.transformVector(t[k]->position.x, t[k]->position.y, t[k]->position.z, 1, &p);
            x[k] = p.x;
            y[k] = p.y;
        }
        // Twice the signed area. Dividing the weights by it with its sign makes them positive
        // inside for either winding, and leaving early on a degenerate triangle avoids a division
        // by zero.
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-6f)
            return;
        // Clipping the bounding box to the canvas keeps slot in range; a triangle wholly outside
        // gives an empty loop.
        const int minX = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
        const int maxX = std::min(kSize - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int minY = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
        const int maxY = std::min(kSize - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int py = minY; py <= maxY; ++py) {
            for (int px = minX; px <= maxX; ++px) {
                // A pixel belongs to a triangle when its centre does, hence the half-pixel offset.
                const float cx = float(px) + 0.5f;
                const float cy = float(py) + 0.5f;
                float w[3];
                // Barycentric weights: w[k] is 1 at corner k, 0 on the opposite edge, and the
                // three add up to 1. For corners (0, 0), (4, 0), (0, 4) the area term is 16, and
                // the centre (0.5, 0.5) gets 12/16, 2/16 and 2/16.
                for (int k = 0; k < 3; ++k) {
                    const int a = (k + 1) % 3;
                    const int b = (k + 2) % 3;
                    w[k] = ((x[b] - x[a]) * (cy - y[a]) - (cx - x[a]) * (y[b] - y[a])) / area;
                }
                // The small tolerance stops rounding from leaving gaps along an edge shared by two
                // triangles. Both may then claim the pixel, and covered lets just the first one
                // shade it.
                if (w[0] < -1e-5f || w[1] < -1e-5f || w[2] < -1e-5f)
                    continue;
                const size_t slot = size_t(py * kSize + px);
                if (covered[slot])
                    continue;
                covered[slot] = true;
                shade(slot, t, w, texels, blend);
            }
        }
    }

    void shade(size_t slot, const TexturedVertex* const t[3], const float w[3], const ax::Image& texels,
               const ax::BlendFunc& blend)
    {
        float u = 0;
        float v = 0;
        Pixel tint{};
        // Texture coordinates and vertex colour are blended with the same weights; the tint stays
        // in the range 0 to 255.
        for (int k = 0; k < 3; ++k) {
            u += w[k] * t[k]->texCoord.u;
            v += w[k] * t[k]->texCoord.v;
            const ax::Color4B& c = t[k]->color;
            tint[0] += w[k] * c.r;
            tint[1] += w[k] * c.g;
            tint[2] += w[k] * c.b;
            tint[3] += w[k] * c.a;
        }
        // Nearest sampling: in an image 32 texels wide, u = 0.5 picks column 16, and u = 1 would
        // pick column 32, so it is clamped to 31. The address below assumes four bytes per texel,
        // which the test asserts before drawing.
        const int tx = std::clamp(int(std::floor(u * float(texels.getWidth()))), 0, texels.getWidth() - 1);
        const int ty = std::clamp(int(std::floor(v * float(texels.getHeight()))), 0, texels.getHeight() - 1);
        const uint8_t* texel = texels.getData() + (size_t(ty) * size_t(texels.getWidth()) + size_t(tx)) * 4;
        Pixel src;
        for (int c = 0; c < 4; ++c)
            src[size_t(c)] = float(texel[c]) * tint[size_t(c)] / 255.0f;
        // Alpha is taken after tinting, so a translucent vertex colour also weakens the blend.
        // With SRC_ALPHA and ONE_MINUS_SRC_ALPHA, a source of 200 at alpha 0.5 over 100 gives 150.
        const float srcAlpha = src[3] / 255.0f;
        Pixel& dst = pixels[slot];
        for (size_t c = 0; c < 4; ++c)
            dst[c] = src[c] * factor(blend.src, srcAlpha) + dst[c] * factor(blend.dst, srcAlpha);
    }

    std::vector<Pixel> pixels;
};

bool writePng(const std::string& path, const std::vector<uint8_t>& rgbaTopDown)
{
    // libpng's simplified API needs the struct zeroed and the version set before use. A row stride
    // of 0 means tightly packed rows, top row first, and a non-zero result means success.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgbaTopDown.data(), 0, nullptr) != 0;
}

class SpriteGLTest : public ax::test::GLSceneFixture {
protected:
    void SetUp() override
    {
        GLSceneFixture::SetUp();
        // The path must be in place before the sheet is loaded, because scene.plist is given by
        // bare name.
        ax::FileUtils::getInstance()->addSearchPath(KELVOR_SHEET_FIXTURES, true);
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("scene.plist");
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the cached frames go before the base fixture is taken down.
        ax::SpriteFrameCache::destroyInstance();
        GLSceneFixture::TearDown();
    }

    // Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. The
    // result may be null, so callers assert on it themselves.
    static Sprite* frameSprite(const char* name, float x, float y)
    {
        Sprite* sprite = Sprite::createWithSpriteFrameName(name);
        EXPECT_NE(sprite, nullptr) << name;
        if (sprite)
            sprite->setPosition(ax::Vec2(x, y));
        return sprite;
    }
};

// A plain tinted sprite, a frame stored turned, a stretched nine-slice with translucent borders
// and 1,000 one-pixel sprites in one batch, against a reference drawn in software.
TEST_F(SpriteGLTest, SheetSceneMatchesAReferenceDrawnFromTheSameGeometry)
{
    // The pieces are laid out so that none overlap: the three sprites share rows 48 to 63, at
    // columns 0 to 15, 20 to 27 and 32 to 59, and the dots fill rows 2 to 26.
    ax::Node* root = ax::Node::create();
    Sprite* plain = frameSprite("plain.png", 8, 56);
    ASSERT_NE(plain, nullptr);
    plain->setColor(ax::Color3B(255, 128, 0));
    Sprite* turned = frameSprite("turned.png", 24, 56);
    Sprite* panel = frameSprite("panel.png", 46, 56);
    ASSERT_NE(turned, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(turned->isTextureRectRotated());
    panel->setCenterRect(ax::Rect(4, 4, 4, 4));
    panel->setContentSize(ax::Size(28, 16));
    ASSERT_EQ(panel->getRenderMode(), Sprite::RenderMode::SLICE9);

    ax::Texture2D* atlas = plain->getTexture();
    // The software canvas samples the nearest texel, so the GPU has to do the same for the
    // pictures to agree.
    atlas->setNearestFiltering();
    ax::SpriteBatchNode* batch = ax::SpriteBatchNode::createWithTexture(atlas);
    ASSERT_NE(batch, nullptr);
    // Texels repeat every 384 dots (32 columns by 12 rows from row 20), positions never. Dot 33
    // shows texel (1, 21) at (35.5, 2.5); the half units centre each 1x1 quad on one pixel.
    for (int i = 0; i < 1000; ++i) {
        Sprite* dot = Sprite::createWithTexture(atlas);
        dot->setTextureRect(ax::Rect(float(i % 32), float(20 + (i / 32) % 12), 1, 1));
        batch->addChild(dot);
        dot->setPosition(ax::Vec2(2.5f + float(i % 40), 2.5f + float(i / 40)));
    }
    for (ax::Node* child : {static_cast<ax::Node*>(plain), static_cast<ax::Node*>(turned),
                            static_cast<ax::Node*>(panel), static_cast<ax::Node*>(batch)})
        root->addChild(child);

    renderFrame(root);
    std::vector<uint8_t> drawn(size_t(kSize * kSize * 4));
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    auto* texels = new ax::Image();
    ASSERT_TRUE(texels->initWithImageFile("scene.png"));
    ASSERT_EQ(texels->getPixelFormat(), ax::backend::PixelFormat::RGBA8);
    ReferenceCanvas canvas;
    // Read after renderFrame, so these are the vertices and transforms of the frame just drawn.
    // The order follows that of addChild, with the batch last.
    for (Sprite* sprite : {plain, turned, panel}) {
        const auto& triangles = sprite->getPolygonInfo().getTriangles();
        canvas.draw(triangles.verts, triangles.indices, triangles.indexCount, sprite->getModelViewTransform(), *texels,
                    sprite->getBlendFunc());
    }
    ax::TextureAtlas* quads = batch->getTextureAtlas();
    ASSERT_EQ(quads->getTotalQuads(), 1000u);
    // The quads are passed as one flat vertex array from the first tl, with six indices each, 6000
    // in total. Their vertices are in the batch's space, so the batch's transform applies.
    canvas.draw(&quads->getQuads()->tl, quads->getIndices(), quads->getTotalQuads() * 6, batch->getModelViewTransform(),
                *texels, batch->getBlendFunc());
    texels->release();

    const std::string folder = ::testing::TempDir();
    const std::string referencePath = folder + "sprite-scene-reference.png";
    // The reference is written out and loaded again before comparing, so the file on disk is the
    // picture actually compared.
    ASSERT_TRUE(writePng(referencePath, canvas.rgbaTopDown()));
    auto* reference = new ax::Image();
    ASSERT_TRUE(reference->initWithFullPath(referencePath));
    ASSERT_EQ(reference->getWidth(), kSize);

    int mismatched = 0;
    int maxDifference = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The reference starts with its top row and the window data with its bottom row: y = 0
            // is compared with PNG row 63.
            const uint8_t* want = reference->getData() + (size_t((kSize - 1 - y) * kSize + x)) * 4;
            const uint8_t* got = drawn.data() + size_t(y * kSize + x) * 4;
            // The window's alpha channel is not part of the picture.
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(want[c]) - int(got[c])));
            maxDifference = std::max(maxDifference, worst);
            // Differences of up to 3 per channel are accepted as rounding between the two
            // renderers.
            if (worst > 3)
                ++mismatched;
        }
    }
    reference->release();
    if (mismatched) {
        std::vector<uint8_t> topDown;
        // Copies whole rows of 256 bytes from last to first, turning the window's picture the way
        // writePng expects.
        for (int y = kSize - 1; y >= 0; --y)
            topDown.insert(topDown.end(), drawn.begin() + y * kSize * 4, drawn.begin() + (y + 1) * kSize * 4);
        writePng(folder + "sprite-scene-drawn.png", topDown);
    }
    EXPECT_EQ(mismatched, 0) << "largest channel difference " << maxDifference << "; pictures in " << folder;

    // Independent of the sprites' own geometry: where known texels of the atlas must land.
    struct Spot {
        int x, y;
        std::array<int, 3> rgb;
        const char* what;
    };
    // Positions count from the bottom left, so y = 63 is the top row. The tint keeps red, scales
    // green by 128/255 (130 becomes 65) and removes blue.
    const Spot spots[] = {
        {0, 63, {40, 20, 0}, "the plain sprite's top-left texel (0, 0), tinted (255, 128, 0)"},
        {15, 48, {130, 65, 0}, "the plain sprite's bottom-right texel (15, 15), tinted"},
        {20, 63, {226, 40, 123}, "the turned frame's top-left: texel (31, 0) of the region stored turned"},
        {27, 48, {136, 82, 157}, "the turned frame's bottom-right: texel (16, 7)"},
        {2, 2, {40, 160, 220}, "the first dot: texel (0, 20)"},
    };
    const auto at = [&](int x, int y) { return drawn.data() + size_t(y * kSize + x) * 4; };
    for (const Spot& spot : spots) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(spot.x, spot.y)[c], spot.rgb[size_t(c)], 2) << spot.what << ", channel " << c;
    }
}

// The sprite sets its matrix only when the projection changed: each change, also back to the one
// before, must reach the next frame.
TEST_F(SpriteGLTest, ASpriteFollowsEveryProjectionChangeFromFrameToFrame)
{
    Sprite* sprite = frameSprite("plain.png", 8, 8);
    ASSERT_NE(sprite, nullptr);
    // The same sprite is rendered in several frames, so the test holds its own reference until the
    // end. The checks in between are non-fatal, so the release is reached.
    sprite->retain();
    const ax::Mat4 window = director->getMatrix(ax::Director::MatrixStackType::PROJECTION);
    ax::Mat4 shift;
    // Applied after the projection, the shift works in clip space, where the window is 2 units
    // wide. Moving by 1 is half of 64 pixels, so the sprite goes from x = 8 to x = 40.
    ax::Mat4::createTranslation(1, 0, 0, &shift);
    const ax::Mat4 shifted = shift * window;
    const auto frameWith = [&](const ax::Mat4& projection) {
        director->loadMatrix(ax::Director::MatrixStackType::PROJECTION, projection);
        renderFrame(sprite);
        const ax::test::Pixel black{0, 0, 0, 255};
        return std::pair(pixelAt(8, 8) != black, pixelAt(40, 8) != black);
    };
    using Seen = std::pair<bool, bool>;
    // The repeated call covers a frame with an unchanged projection; the last two cover a change
    // and the return to the earlier matrix.
    EXPECT_EQ(frameWith(window), Seen(true, false));
    EXPECT_EQ(frameWith(window), Seen(true, false));
    EXPECT_EQ(frameWith(shifted), Seen(false, true));
    EXPECT_EQ(frameWith(window), Seen(true, false));
    director->loadMatrix(ax::Director::MatrixStackType::PROJECTION, window);
    sprite->release();
}

}
