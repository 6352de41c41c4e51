/*
 * Checks the table that translates GLFW key numbers to the engine's key codes, with 0 as the
 * answer for keys that have no code. The lookup tests call rebuild before find, so they do not
 * depend on what ran earlier. The expected codes are written as plain numbers, so a change in the
 * engine's numbering shows up here.
 */
#include <set>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/GLFWKeyMap.h"

namespace {

using ax::GLFWKeyMap;

TEST(GLFWKeyMap, TableHoldsNoKeyTwice)
{
    std::set<int32_t> keys;
    // The set drops repeats, so its size matches the table's only if every key is unique.
    for (const auto& [key, code] : GLFWKeyMap::table())
        keys.insert(key);
    EXPECT_EQ(keys.size(), GLFWKeyMap::table().size());
}

TEST(GLFWKeyMap, MapsWindowLibraryKeysToEngineCodes)
{
    GLFWKeyMap::rebuild();
    struct Case {
        int glfwKey;
        int32_t code;
    };
    // Different keys may share a code, as 0 and keypad 0 both give 76 and both super keys give 19,
    // so the mapping cannot be reversed. F13, F25 and WORLD_2 are real GLFW keys that expect 0.
    const Case cases[] = {
        {GLFW_KEY_UNKNOWN, 0}, {GLFW_KEY_SPACE, 59}, {GLFW_KEY_APOSTROPHE, 67}, {GLFW_KEY_COMMA, 72},
        {GLFW_KEY_SLASH, 75}, {GLFW_KEY_0, 76}, {GLFW_KEY_5, 81}, {GLFW_KEY_9, 85}, {GLFW_KEY_SEMICOLON, 87},
        {GLFW_KEY_EQUAL, 89}, {GLFW_KEY_A, 124}, {GLFW_KEY_Z, 149}, {GLFW_KEY_LEFT_BRACKET, 119},
        {GLFW_KEY_RIGHT_BRACKET, 121}, {GLFW_KEY_GRAVE_ACCENT, 123}, {GLFW_KEY_WORLD_1, 123}, {GLFW_KEY_WORLD_2, 0},
        {GLFW_KEY_ESCAPE, 6}, {GLFW_KEY_ENTER, 164}, {GLFW_KEY_TAB, 8}, {GLFW_KEY_BACKSPACE, 7},
        {GLFW_KEY_INSERT, 20}, {GLFW_KEY_DELETE, 23}, {GLFW_KEY_RIGHT, 27}, {GLFW_KEY_LEFT, 26},
        {GLFW_KEY_DOWN, 29}, {GLFW_KEY_UP, 28}, {GLFW_KEY_PAGE_UP, 22}, {GLFW_KEY_PAGE_DOWN, 25},
        {GLFW_KEY_HOME, 21}, {GLFW_KEY_END, 24}, {GLFW_KEY_CAPS_LOCK, 11}, {GLFW_KEY_SCROLL_LOCK, 2},
        {GLFW_KEY_NUM_LOCK, 30}, {GLFW_KEY_PRINT_SCREEN, 3}, {GLFW_KEY_PAUSE, 1}, {GLFW_KEY_F1, 47},
        {GLFW_KEY_F12, 58}, {GLFW_KEY_F13, 0}, {GLFW_KEY_F25, 0}, {GLFW_KEY_KP_0, 76}, {GLFW_KEY_KP_5, 81},
        {GLFW_KEY_KP_DECIMAL, 74}, {GLFW_KEY_KP_DIVIDE, 34}, {GLFW_KEY_KP_MULTIPLY, 33},
        {GLFW_KEY_KP_SUBTRACT, 32}, {GLFW_KEY_KP_ADD, 31}, {GLFW_KEY_KP_ENTER, 35}, {GLFW_KEY_KP_EQUAL, 89},
        {GLFW_KEY_LEFT_SHIFT, 12}, {GLFW_KEY_LEFT_CONTROL, 14}, {GLFW_KEY_LEFT_ALT, 16},
        {GLFW_KEY_LEFT_SUPER, 19}, {GLFW_KEY_RIGHT_SHIFT, 13}, {GLFW_KEY_RIGHT_CONTROL, 15},
        {GLFW_KEY_RIGHT_ALT, 17}, {GLFW_KEY_RIGHT_SUPER, 19}, {GLFW_KEY_MENU, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLFWKeyMap::find(c.glfwKey), c.code) << "GLFW key " << c.glfwKey;
}

TEST(GLFWKeyMap, KeysOutsideTheTableMapToZero)
{
    GLFWKeyMap::rebuild();
    // These values fall in the gaps of GLFW's numbering: 33 follows space, 64 precedes A, 97 is a
    // lowercase letter where GLFW uses uppercase, and 349 is one past the last key.
    for (int key : {0, 33, 64, 97, 255, 315, 349, 100000})
        EXPECT_EQ(GLFWKeyMap::find(key), 0) << key;
}

}
