/*
 * Stores text images of varying sizes in the shared atlas and checks where they land: in place
 * while they fit, never on top of each other, and on a limited number of pages. A place is the
 * caller's handle: storing fills or moves it, and releasing gives its room back. Places also
 * remember which atlas they came from, so one that outlives its atlas must do no harm to the next.
 * The fixture creates the atlas after the GL scene and destroys it first, because its pages depend
 * on the device.
 */
#include <vector>

#include <gtest/gtest.h>

#include "support/GLSceneFixture.h"
#include "ui/fonts/SystemTextAtlas.h"

namespace ax {
namespace {

using Place = SystemTextAtlas::Place;

// The pages are textures of the GL device.
class SystemTextAtlasTest : public test::GLSceneFixture {
protected:
    void SetUp() override
    {
        GLSceneFixture::SetUp();
        atlas = SystemTextAtlas::getInstance();
    }

    void TearDown() override
    {
        SystemTextAtlas::destroyInstance();
        GLSceneFixture::TearDown();
    }

    // Fills an image of four bytes per pixel with one value, since only the placement matters, and
    // passes on whether the atlas took it.
    bool store(Place& place, int32_t width, int32_t height)
    {
        pixels.assign(size_t(width) * size_t(height) * 4, 0x80);
        return atlas->store(place, pixels.data(), width, height);
    }

    SystemTextAtlas* atlas = nullptr;
    std::vector<uint8_t> pixels;
};

// Two places overlap when they share a page and their rectangles, borders included, meet.
bool overlap(const Place& a, const Place& b, int32_t heightA, int32_t heightB)
{
    // The x and width of a place include the border, but textY is the top of the text itself, so
    // the border is taken off here and added twice to the height. The comparisons are strict: a
    // place from x 0 with width 42 and one starting at x 42 only touch.
    const int32_t border = SystemTextAtlas::kBorder;
    if (a.page != b.page)
        return false;
    const int32_t aTop = a.textY - border;
    const int32_t bTop = b.textY - border;
    return a.x < b.x + b.width && b.x < a.x + a.width && aTop < bTop + heightB + 2 * border
        && bTop < aTop + heightA + 2 * border;
}

TEST_F(SystemTextAtlasTest, TextStaysInItsPlaceWhileItFitsAndMovesWhenItGrows)
{
    Place place;
    ASSERT_TRUE(store(place, 40, 16));
    EXPECT_EQ(place.textX, place.x + SystemTextAtlas::kBorder);
    EXPECT_EQ(place.width, 40 + 2 * SystemTextAtlas::kBorder);
    // A copy, because storing again updates the place itself.
    const Place first = place;
    // Stands in the way, so that growing to 60 cannot simply widen the first place over it.
    Place neighbour;
    ASSERT_TRUE(store(neighbour, 30, 16));

    ASSERT_TRUE(store(place, 36, 16));
    EXPECT_EQ(place.x, first.x);
    EXPECT_EQ(place.textY, first.textY);

    ASSERT_TRUE(store(place, 60, 16));
    EXPECT_FALSE(overlap(place, neighbour, 16, 16));
    EXPECT_EQ(atlas->getPageCount(), 1u);
}

// Places of changing widths come and go; live ones never share pixels and freed room is used again.
TEST_F(SystemTextAtlasTest, PlacesNeverOverlapAndFreedRoomIsReused)
{
    struct Live {
        Place place;
        int32_t height = 0;
    };
    std::vector<Live> live(200);
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < live.size(); ++i) {
            // A third of the places is released in each round, and a different third in the next.
            // In round 0 these have never been stored, so releasing an empty place must be
            // harmless too.
            if ((i + size_t(round)) % 3 == 0) {
                SystemTextAtlas::releasePlace(live[i].place);
                continue;
            }
            // Heights are 14, 20 or 26, and widths run from 20 to 169 and change with the round,
            // so places shrink as well as outgrow their room.
            live[i].height = 14 + int32_t(i % 3) * 6;
            ASSERT_TRUE(store(live[i].place, 20 + int32_t((i * 7 + size_t(round) * 13) % 150), live[i].height));
        }
        for (size_t a = 0; a < live.size(); ++a) {
            for (size_t b = a + 1; b < live.size(); ++b) {
                // Released places have no page, and two missing pages would count as the same page
                // in overlap().
                if (!live[a].place.page || !live[b].place.page)
                    continue;
                ASSERT_FALSE(overlap(live[a].place, live[b].place, live[a].height, live[b].height))
                    << "round " << round << ": " << a << " and " << b;
            }
        }
    }
    // 200 texts of at most 172 x 28 pixels take a fraction of one page, however often they change.
    EXPECT_EQ(atlas->getPageCount(), 1u);
}

TEST_F(SystemTextAtlasTest, TextLargerThanAPageOrBeyondTheLastPageIsRefused)
{
    // The largest square text that still fits on a page with its borders. One pixel more is
    // refused, and such a text also fills a page completely.
    const int32_t side = SystemTextAtlas::kPageSide - 2 * SystemTextAtlas::kBorder;
    Place tooWide;
    EXPECT_FALSE(store(tooWide, side + 1, 10));
    EXPECT_EQ(tooWide.page, nullptr);

    std::vector<Place> full(SystemTextAtlas::kMaxPages);
    for (Place& place : full)
        ASSERT_TRUE(store(place, side, side));
    Place more;
    EXPECT_FALSE(store(more, 10, 10));
    EXPECT_EQ(more.page, nullptr);

    // Emptying any one page is enough for the small text refused above.
    SystemTextAtlas::releasePlace(full[1]);
    EXPECT_TRUE(store(more, 10, 10));
}

TEST_F(SystemTextAtlasTest, PlacesOfADestroyedAtlasAreForgotten)
{
    Place old;
    ASSERT_TRUE(store(old, 50, 20));
    SystemTextAtlas::destroyInstance();
    atlas = SystemTextAtlas::getInstance();
    Place fresh;
    ASSERT_TRUE(store(fresh, 50, 20));
    // The old place names a page gone: storing into it takes a new place, releasing it frees nothing.
    ASSERT_TRUE(store(old, 50, 20));
    EXPECT_FALSE(overlap(old, fresh, 20, 20));
    // Has the position of a living place but another generation. If releasing it freed that room,
    // the third text could land on the fresh one.
    Place stale = fresh;
    stale.generation = 0;
    SystemTextAtlas::releasePlace(stale);
    Place third;
    ASSERT_TRUE(store(third, 50, 20));
    EXPECT_FALSE(overlap(third, fresh, 20, 20));
}

}
}
