/*
 * Tests ax::Console by calling its command handlers directly, with one end of a socket pair as the
 * client connection and the other as the terminal that reads the answers. Handlers that change the
 * director or send touches only queue that work, so a test calls runQueued() before it checks the
 * effect. Touches are watched through an observer on the event dispatcher, and uploads are checked
 * as files in a temporary folder set as the writable path. The fixture sets up the sockets,
 * director and view anew for each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/events/EventTouch.h"
#include "base/Scene.h"
#include "base/events/Touch.h"
#include "base/Node.h"
#include "base/scheduling/Scheduler.h"
#include "console/Console.h"
#include "platform/FileUtils.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderView.h"
#include "support/TempDirectory.h"

namespace {

using ax::test::CallLog;

// Opens the handlers and the table to the tests; nothing in the client calls them.
class TestConsole : public ax::Console {
public:
    using Console::commands;
    using Console::commandTouchSubCommandTap;
    using Console::commandTouchSubCommandSwipe;
    using Console::commandUpload;
    using Console::forwardDebugMessages;
    using Console::pollEntries;
    using Console::clientSockets;

    // Runs the command's own callback, so it does not suit "touch", which has sub-commands only.
    void run(int socket, const std::string& name, std::string_view args = {})
    {
        commands.at(name)->getCallback()(socket, args);
    }
    // args is the text after the command name and still begins with the sub-command, as in "tap 10
    // 20"; sub merely selects the handler.
    void runSub(int socket, const std::string& name, const std::string& sub, std::string_view args)
    {
        commands.at(name)->getSubCommand(sub)->getCallback()(socket, args);
    }
};

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        consoleEnd = ends[0];
        // Only the terminal end is made non-blocking, which lets received() stop once nothing is
        // waiting. The console end keeps blocking.
        terminalEnd = ends[1];
        ::fcntl(terminalEnd, F_SETFL, O_NONBLOCK);
        director = ax::Director::getInstance();
        // The dispatcher is given the address of a fixture member, so the director has to be torn
        // down before the fixture itself.
        director->getEventDispatcher()->setObserver(&recorder);
        view = new ax::test::RecordingRenderView(log, 480.0f, 320.0f);
        director->setRenderView(view);
        // Gives up the test's own reference. From here on view is usable only as long as the
        // director holds it, that is until TearDown.
        view->release();
    }
    void TearDown() override
    {
        ::close(consoleEnd);
        ::close(terminalEnd);
        ax::Director::destroyInstance();
    }

    // Everything the console has written so far.
    std::string received()
    {
        std::string text;
        char buffer[4096];
        // Ends at 0 when the console end is closed and at -1 when the socket is empty. What was
        // read is consumed, so each call returns only the text written since the last one.
        for (ssize_t count; (count = ::recv(terminalEnd, buffer, sizeof(buffer), 0)) > 0;)
            text.append(buffer, size_t(count));
        return text;
    }
    // Functions posted to the main thread run inside the scheduler's update; a frame time of zero
    // lets no time pass for anything else.
    void runQueued() { director->getScheduler()->update(0.0f); }
    // The sending end is non-blocking, so text that does not fit in the socket buffer fails the
    // assertion. The large uploads therefore use a sending loop of their own.
    void sendFromTerminal(std::string_view bytes) { ASSERT_EQ(::send(terminalEnd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

    ax::test::LogCapture capture;
    // Has to be declared before recorder, which is constructed from it.
    CallLog log;
    ax::test::EventRecorder recorder{log};
    ax::Director* director = nullptr;
    ax::test::RecordingRenderView* view = nullptr;
    TestConsole console;
    int consoleEnd = -1;
    int terminalEnd = -1;
};

TEST_F(ConsoleTest, HoldsTheFifteenCommandsAndListsTheirHelpWithTabsByNameLength)
{
    EXPECT_EQ(console.commands.size(), 15u);
    for (const char* name : {"allocator", "config", "debugmsg", "director", "exit", "fileutils", "fps", "help",
             "projection", "resolution", "scenegraph", "texture", "touch", "upload", "version"})
        EXPECT_TRUE(console.commands.contains(name)) << name;
    EXPECT_EQ(console.commands.at("texture")->getHelp(), "Flush or print the TextureCache info. Args: [-h | help | flush | ] ");
    EXPECT_EQ(console.commands.at("director")->getSubCommands().size(), 5u);
    EXPECT_FALSE(console.commands.at("touch")->getCallback());

    console.run(consoleEnd, "help");
    const std::string help = received();
    EXPECT_TRUE(help.starts_with("\nAvailable commands:\n"));
    // The tabs line up the help texts at stops of eight: "fps" ends at column 11 and "version" at
    // 15, so three tabs lead to 32, while "allocator" ends at 17 and needs two.
    EXPECT_NE(help.find("\tfps\t\t\tTurn on / off the FPS."), std::string::npos);
    EXPECT_NE(help.find("\tallocator\t\tDisplay allocator"), std::string::npos);
    EXPECT_NE(help.find("\tversion\t\t\tprint version string \n"), std::string::npos);
    size_t lines = 0;
    for (char c : help)
        lines += c == '\n';
    // The heading contributes two line breaks, one before and one after it, and each command adds
    // one.
    EXPECT_EQ(lines, 2u + 15u);
}

TEST_F(ConsoleTest, AddingReplacesByNameAndASubCommandOfAMissingCommandChangesNothing)
{
    int calls = 0;
    // An existing name is replaced, and the unknown "nosuch" below is not created on the way, so
    // the count stays at 15.
    console.addCommand({"fps", "mine", [&](int, std::string_view) { ++calls; }});
    console.addSubCommand("nosuch", {"x", "y"});
    console.addSubCommand("fps", {"on", "replaced"});
    EXPECT_EQ(console.commands.size(), 15u);
    console.run(consoleEnd, "fps");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(console.commands.at("fps")->getSubCommand("on")->getHelp(), "replaced");

    // A copied command owns its sub-commands.
    ax::Console::Command original("a", "b");
    original.addSubCommand({"s", "t"});
    ax::Console::Command copy = original;
    // Changes the original after the copy was made; if both shared one table, the copy would show
    // "changed".
    original.addSubCommand({"s", "changed"});
    EXPECT_EQ(copy.getSubCommand("s")->getHelp(), "t");
}

TEST_F(ConsoleTest, DebugMessagesAreOnOnlyForTheTextOn)
{
    // Each text that must switch the messages off follows an "on", so the flag really has to
    // change. "on " with a trailing space counts as off because the comparison is exact.
    for (const auto& [args, expected] : std::vector<std::pair<std::string, bool>>{{"on", true}, {"off", false},
             {"on", true}, {"yes", false}, {"on", true}, {"on ", false}}) {
        // The same handler runs for each text; the argument alone decides the result.
        console.runSub(consoleEnd, "debugmsg", "on", args);
        EXPECT_EQ(console.forwardDebugMessages, expected) << args;
    }
    console.run(consoleEnd, "debugmsg");
    EXPECT_EQ(received(), "Debug message is: off\n");
}

TEST_F(ConsoleTest, StatisticsAndProjectionAreReportedAndChangedOnTheMainThread)
{
    console.run(consoleEnd, "fps");
    EXPECT_EQ(received(), "FPS is: off\n");
    console.runSub(consoleEnd, "fps", "on", "on");
    // The handler has only queued the change at this point.
    EXPECT_FALSE(director->isDisplayStats());
    runQueued();
    EXPECT_TRUE(director->isDisplayStats());

    console.runSub(consoleEnd, "projection", "2d", "2d");
    // Without this step the report below would still see the projection from before the command.
    runQueued();
    console.run(consoleEnd, "projection");
    EXPECT_EQ(received(), "Current projection: 2d\n");
}

TEST_F(ConsoleTest, ResolutionSetsTheDesignSizeAndReportsTheWindow)
{
    console.run(consoleEnd, "resolution", "240 160 2");
    // Issued before the queue is run, so if this text queued a change of its own, it would
    // overwrite the 240 x 160 checked below.
    console.run(consoleEnd, "resolution", "oops");
    runQueued();
    EXPECT_EQ(view->getDesignResolutionSize().width, 240.0f);
    console.runSub(consoleEnd, "resolution", "", "");
    const std::string report = received();
    EXPECT_TRUE(report.starts_with("Window size:\n\t")) << report;
    // The policy 2 reported here is the third argument of the earlier command.
    EXPECT_NE(report.find("\t240 x 160 (design resolution)\nResolution Policy: 2\nVisible Rect:\n"), std::string::npos)
        << report;
}

TEST_F(ConsoleTest, TapQueuesABeginAndAnEndAtItsPoint)
{
    console.runSub(consoleEnd, "touch", "tap", "tap 10 20");
    // Nothing may be dispatched from the handler itself; both events appear once the queue has
    // run.
    EXPECT_EQ(recorder.touchEvents, 0);
    runQueued();
    EXPECT_EQ(recorder.touchEvents, 2);
    EXPECT_EQ(recorder.touchCodes, (std::vector<int>{int(ax::EventTouch::EventCode::BEGAN), int(ax::EventTouch::EventCode::ENDED)}));
    ASSERT_EQ(recorder.lastTouchPoints.size(), 1u);
    EXPECT_EQ(recorder.lastTouchPoints[0], ax::Vec2(10, 20));
    EXPECT_EQ(received(), "");
}

TEST_F(ConsoleTest, TouchesWithWrongArgumentsAreAnsweredAndQueueNothing)
{
    // Fields are separated by exactly one space: "tap  10 20" splits into four parts with an empty
    // one in the middle and is refused like any other wrong count.
    for (const char* args : {"tap 10", "tap 10 x", "tap  10 20", "tap 10 20 30", "swipe 1 2 3", "swipe 1 2 3 q"}) {
        const bool swipe = std::string_view(args).starts_with("swipe");
        console.runSub(consoleEnd, "touch", swipe ? "swipe" : "tap", args);
        EXPECT_EQ(received(), "touch: invalid arguments.\n") << args;
    }
    // An answer alone does not prove the refusal, so the queue is run to show that no touch was
    // left in it.
    runQueued();
    EXPECT_EQ(recorder.touchEvents, 0);
}

TEST_F(ConsoleTest, SwipeMovesOnePointAtATimeAlongTheLongerAxis)
{
    std::vector<ax::Vec2> points;
    std::vector<int> codes;
    // Stands in for the fixture's recorder to keep the position of each touch event, not just
    // those of the last one.
    struct Collector : ax::EventDispatcher::Observer {
        std::vector<ax::Vec2>& points;
        std::vector<int>& codes;
        Collector(std::vector<ax::Vec2>& p, std::vector<int>& c) : points(p), codes(c) {}
        void eventDispatched(const ax::Event& event) override
        {
            // The cast below is unchecked, so other event types have to be turned away first.
            if (event.getType() != ax::Event::Type::TOUCH)
                return;
            const auto& touch = static_cast<const ax::EventTouch&>(event);
            codes.push_back(int(touch.getEventCode()));
            points.push_back(touch.getTouches()[0]->getLocationInView());
        }
    } collector(points, codes);
    director->getEventDispatcher()->setObserver(&collector);

    console.runSub(consoleEnd, "touch", "swipe", "swipe 0 0 10 0");
    runQueued();
    // One begin at 0, nine moves at 1 to 9 and the end at 10 make eleven events.
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(codes.front(), int(ax::EventTouch::EventCode::BEGAN));
    EXPECT_EQ(codes.back(), int(ax::EventTouch::EventCode::ENDED));
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(codes[size_t(i)], int(ax::EventTouch::EventCode::MOVED));
        EXPECT_EQ(points[size_t(i)], ax::Vec2(float(i), 0.0f));
    }
    EXPECT_EQ(points.back(), ax::Vec2(10, 0));
    // collector is a local object, so the dispatcher must stop pointing to it before the test
    // returns.
    director->getEventDispatcher()->setObserver(&recorder);
}

TEST_F(ConsoleTest, SwipesThatCannotEndAreRefusedAndLongOnesStayBounded)
{
    // 1e39 is beyond the range of float. In the last text both ends fit, but their distance of
    // 6e38 does not.
    for (const char* args : {"swipe 0 0 inf 0", "swipe 0 nan 1 1", "swipe 0 0 1e39 0", "swipe -3e38 0 3e38 0"}) {
        console.runSub(consoleEnd, "touch", "swipe", args);
        EXPECT_EQ(received(), "touch: invalid arguments.\n") << args;
    }
    runQueued();
    EXPECT_EQ(recorder.touchEvents, 0);

    std::vector<ax::Vec2> points;
    struct Collector : ax::EventDispatcher::Observer {
        std::vector<ax::Vec2>& points;
        explicit Collector(std::vector<ax::Vec2>& p) : points(p) {}
        void eventDispatched(const ax::Event& event) override
        {
            if (event.getType() == ax::Event::Type::TOUCH)
                points.push_back(static_cast<const ax::EventTouch&>(event).getTouches()[0]->getLocationInView());
        }
    } collector(points);
    director->getEventDispatcher()->setObserver(&collector);
    // Single steps cannot work over this distance: from 16777216 on, adding 1 to a float can leave
    // it unchanged. Spread over at most 8192 moves, each step is about 12207, far above the
    // spacing of 8 between floats near 1e8.
    console.runSub(consoleEnd, "touch", "swipe", "swipe 0 0 1e8 0");
    runQueued();
    // Done ahead of the assertions, because a failing ASSERT leaves the test at once and collector
    // goes with it.
    director->getEventDispatcher()->setObserver(&recorder);
    ASSERT_GE(points.size(), 3u);
    // 8192 moves at most, plus the begin and the end.
    EXPECT_LE(points.size(), 8192u + 2u);
    EXPECT_EQ(points.back(), ax::Vec2(1e8f, 0.0f));
    // Each point must lie beyond the one before, which fails as soon as a step is too small to
    // change the float.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GT(points[i].x, points[i - 1].x) << i;
}

TEST_F(ConsoleTest, UploadDecodesBase64IntoTheWritableFolder)
{
    ax::test::TempDirectory dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    // An upload line is the file name, one space, the base64 data and a line break.
    sendFromTerminal("notes.txt aGVsbG8sIHdvcmxk\n");
    console.commandUpload(consoleEnd);
    EXPECT_EQ(dir.readFile("notes.txt"), "hello, world");

    // The connection ending mid-group drops the partial group.
    sendFromTerminal("cut.bin QUJD");
    // Two characters of a group of four. No line break follows, so the shutdown below is what ends
    // the upload; it closes only the sending direction.
    sendFromTerminal("RE");
    ::shutdown(terminalEnd, SHUT_WR);
    console.commandUpload(consoleEnd);
    EXPECT_EQ(dir.readFile("cut.bin"), "ABC");
}

TEST_F(ConsoleTest, UploadRefusesNamesThatLeaveTheFolderOrReplaceTheSettings)
{
    ax::test::TempDirectory dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    // Covers a way out of the folder, a separator, a drive-like colon, a bare "..", an empty name,
    // and the two names reserved for the settings.
    for (const char* line : {"../evil QUJD\n", "a/b QUJD\n", "C:x QUJD\n", ".. QUJD\n", " QUJD\n",
             "UserDefault.bin QUJD\n", "UserDefault.bin.lock QUJD\n"}) {
        sendFromTerminal(line);
        console.commandUpload(consoleEnd);
        EXPECT_EQ(received(), "upload: invalid file name!\n") << line;
        // Throw away what the refused upload left unread.
        char buffer[64];
        ::recv(consoleEnd, buffer, sizeof(buffer), MSG_DONTWAIT);
    }
    EXPECT_FALSE(dir.exists("UserDefault.bin"));
    EXPECT_FALSE(dir.exists("UserDefault.bin.lock"));
}

TEST_F(ConsoleTest, UploadNameEndsAfter511Bytes)
{
    ax::test::TempDirectory dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    // A refusing character within the first 511 bytes refuses the name; one after them is data already,
    // and a 511-byte name is too long for the folder.
    struct Case {
        size_t slashAt;
        const char* answer;
    } cases[] = {{510, "upload: invalid file name!\n"}, {511, "can't create file!\n"}};
    // Index 510 is the 511th byte and still part of the name, while index 511 is the first one
    // past it.
    for (const auto& c : cases) {
        std::string line(600, 'n');
        line[c.slashAt] = '/';
        sendFromTerminal(line + " QUJD\n");
        console.commandUpload(consoleEnd);
        EXPECT_EQ(received(), c.answer) << c.slashAt;
        // Larger than the 606 bytes of the line, so it has room for all that was left unread.
        char buffer[1024];
        ::recv(consoleEnd, buffer, sizeof(buffer), MSG_DONTWAIT);
    }
}

TEST_F(ConsoleTest, UploadStopsAtItsLineAndRefusesFilesAbove64MiB)
{
    ax::test::TempDirectory dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    sendFromTerminal("first.bin QUJD\nnext");
    console.commandUpload(consoleEnd);
    EXPECT_EQ(dir.readFile("first.bin"), "ABC");
    // Zero-filled and longer than the four bytes expected, so the text is terminated when it
    // becomes a string.
    char rest[8] = {};
    EXPECT_EQ(::recv(consoleEnd, rest, sizeof(rest), MSG_DONTWAIT), 4) << "what follows the line stays unread";
    EXPECT_EQ(std::string(rest), "next");

    // 64 MiB is 67108864 bytes, which leaves remainder 1 when divided by 3 and so ends in "AA==".
    // Two bytes more is divisible by 3 and needs full groups only; one byte more would leave
    // remainder 2, for which the code below builds no group.
    struct Case {
        const char* name;
        size_t decodedBytes;
        bool kept;
    } cases[] = {{"limit.bin", 64u << 20, true}, {"above.bin", (64u << 20) + 2, false}};
    for (const auto& c : cases) {
        // "AAAA" decodes to three zero bytes, "AA==" to one.
        std::string line = std::string(c.name) + " ";
        // Four characters for each started group of three bytes, plus the line break.
        line.reserve(line.size() + (c.decodedBytes + 2) / 3 * 4 + 1);
        for (size_t decoded = 0; decoded + 3 <= c.decodedBytes; decoded += 3)
            line += "AAAA";
        if (c.decodedBytes % 3 == 1)
            line += "AA==";
        line += "\n";
        std::atomic<bool> allSent = false;
        // Some 89 million characters do not fit in the socket buffer, so the sending has to go on
        // while the console reads.
        std::thread sender([&] {
            for (size_t sent = 0; sent < line.size();) {
                // Returns -1 while the buffer is full, in which case the loop yields and tries the
                // same position again. A short count simply moves the position on.
                const ssize_t count = ::send(terminalEnd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
                if (count > 0)
                    sent += size_t(count);
                else
                    std::this_thread::yield();
            }
            allSent = true;
        });
        console.commandUpload(consoleEnd);
        // A refused upload leaves the rest of its line unread.
        std::vector<char> unread(65536);
        auto drain = [&] {
            while (::recv(consoleEnd, unread.data(), unread.size(), MSG_DONTWAIT) > 0) {
            }
        };
        // After a refusal nobody else reads, and the sender would wait for room in the buffer
        // forever if it were joined right away.
        while (!allSent)
            drain();
        // The sender may finish between the last read and the check of allSent, so what arrived in
        // between is fetched here, before the next case begins.
        drain();
        sender.join();
        EXPECT_EQ(dir.exists(c.name), c.kept) << c.name;
        if (c.kept)
            EXPECT_EQ(dir.readFile(c.name).size(), c.decodedBytes) << c.name;
        else
            EXPECT_EQ(received(), "upload: file is larger than 64 MiB!\n") << c.name;
    }
}

TEST_F(ConsoleTest, UploadThatCannotCreateItsFileSaysSo)
{
    // The file name is acceptable, so the failure can only come from creating the file in a
    // missing folder.
    ax::FileUtils::getInstance()->setWritablePath("/nonexistent-folder-for-console-test/");
    sendFromTerminal("name QUJD\n");
    console.commandUpload(consoleEnd);
    EXPECT_EQ(received(), "can't create file!\n");
}

TEST_F(ConsoleTest, SceneGraphPrintsEveryNodeByDepthAndCounts)
{
    ax::Scene* scene = ax::Scene::create();
    ax::Node* child = ax::Node::create();
    child->addChild(ax::Node::create());
    scene->addChild(child);
    director->runWithScene(scene);
    director->mainLoop();

    console.run(consoleEnd, "scenegraph");
    runQueued();
    // The listing is read after runQueued() because it is written by the queued function. Its
    // total of 4 is made up of the scene, the child, the grandchild and the camera.
    const std::string text = received();
    EXPECT_TRUE(text.starts_with("\n <Scene")) << text;
    EXPECT_NE(text.find("\n-- <Node"), std::string::npos) << text;
    // The scene's default camera is one of its children.
    EXPECT_TRUE(text.ends_with("Total Nodes: 4\n> ")) << text;
}

TEST_F(ConsoleTest, PromptIsRefusedAsABufferAndLongTextGoesInPieces)
{
    // The return value is the number of bytes sent, so 0 means the prompt text was held back.
    EXPECT_EQ(ax::Console::Utility::sendToConsole(consoleEnd, "> ", 2, 0), 0);
    const std::string large(1300, 'x');
    EXPECT_EQ(ax::Console::Utility::sendToConsole(consoleEnd, large.data(), large.size(), 0), 1300);
    EXPECT_EQ(received(), large);

    const std::string huge(20000, 'y');
    ax::Console::Utility::sendFormatted(consoleEnd, "%s", huge.c_str());
    // Formatted text that is too long is cut rather than refused: of 20000 characters, 16385 bytes
    // arrive.
    EXPECT_EQ(received().size(), 16385u);
}

TEST_F(ConsoleTest, SplitAndFloatRules)
{
    using ax::Console;
    // An empty field between two separators is kept, but a separator at the end adds none.
    EXPECT_EQ(Console::Utility::split("a  b", ' '), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Console::Utility::split("a b ", ' '), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Console::Utility::split("", ' ').empty());
    // Surrounding white space is refused. 1e39 is too large for a float and fails, whereas 1e-50
    // is merely too small and passes. The last text has a zero byte as its second character, so a
    // check that stops at the terminator would wrongly accept it.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
             {"10", true}, {"-2.5", true}, {"1e3", true}, {" 1", false}, {"1 ", false}, {"x", false}, {"", false},
             {"+5", true}, {"0x10", true}, {".5", true}, {"5.", true}, {"1e-50", true}, {"\t1", false},
             {"nan", false}, {"inf", false}, {"-infinity", false}, {"1e39", false}, {std::string("1\0", 2), false}})
        EXPECT_EQ(Console::Utility::isFloat(text), expected) << '"' << text << '"';
}

TEST_F(ConsoleTest, ExitClosesTheClientAndTheWakeUpPairIsRegistered)
{
    ASSERT_EQ(console.pollEntries.size(), 1u);
    EXPECT_EQ(console.pollEntries[0].events, 0x300);
    EXPECT_GE(console.pollEntries[0].socket, 0);

    // Enters the client by hand in both lists, so that "exit" has something to remove from each.
    console.clientSockets.push_back(consoleEnd);
    console.pollEntries.push_back({consoleEnd, 0x300});
    console.run(consoleEnd, "exit");
    EXPECT_TRUE(console.clientSockets.empty());
    EXPECT_EQ(console.pollEntries.size(), 1u);
    char byte;
    // A result of 0 means the other side has closed the connection, with nothing written before
    // that.
    EXPECT_EQ(::recv(terminalEnd, &byte, 1, 0), 0);
    // The command has closed this descriptor already. TearDown closes consoleEnd again, so it gets
    // a fresh descriptor instead of a number that may by then belong to something else.
    consoleEnd = ::dup(terminalEnd);
}

}
