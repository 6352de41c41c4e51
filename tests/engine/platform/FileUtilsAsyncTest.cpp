/*
 * Tests the FileUtils calls that report through a callback. The file work runs off the calling
 * thread and its result comes back through the Scheduler, so nothing arrives until the test thread
 * runs an update. A typical test starts a call with the callback of a Delivery, and await then
 * runs updates until the result is in and checks which thread brought it. Since callbacks and
 * checks share that thread, Delivery needs no lock. The last test shuts the Director down with
 * reads still pending.
 */
#include "platform/FileUtils.h"

#include "base/Director.h"
#include "base/scheduling/Scheduler.h"
#include "support/LogCapture.h"
#include "support/TempDirectory.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using ax::FileUtils;
using ax::test::TempDirectory;

namespace {

// Runs scheduler updates on this thread until the condition holds or a generous deadline passes.
bool updateUntil(const std::function<bool()>& condition)
{
    // The second function runs between checks of the condition. A time step of 0 lets queued
    // callbacks run without moving scheduled time forward.
    return ax::test::waitUntil(condition, [] {
        ax::Director::getInstance()->getScheduler()->update(0.0f);
        std::this_thread::yield();
    });
}

// Collects one callback's result and where it ran.
template <typename T>
struct Delivery {
    bool arrived = false;
    // Value-initialised, so a Delivery<bool> starts as false. A test that expects false has to
    // look at arrived too, as await does.
    T result{};
    std::thread::id thread;

    std::function<void(T)> callback()
    {
        // The callback keeps a pointer to this object, so the Delivery must neither move nor go
        // out of scope while its call is pending.
        return [this](T value) {
            result = std::move(value);
            thread = std::this_thread::get_id();
            arrived = true;
        };
    }
};

struct FileUtilsAsync : testing::Test {
    TempDirectory dir;
    FileUtils* files = FileUtils::getInstance();
    const std::thread::id mainThread = std::this_thread::get_id();

    template <typename T>
    T await(Delivery<T>& delivery)
    {
        // An expectation does not stop the function, so after a timeout the starting value of
        // result is returned and the test goes on.
        EXPECT_TRUE(updateUntil([&] { return delivery.arrived; }));
        EXPECT_EQ(delivery.thread, mainThread);
        return delivery.result;
    }
};

}

TEST_F(FileUtilsAsync, ReadsCallBackOnTheMainThreadAtALaterUpdate)
{
    dir.writeFile("a.txt", "contents");
    Delivery<std::string> text;
    files->getStringFromFile(dir / "a.txt", text.callback());
    EXPECT_FALSE(text.arrived) << "never inside the call";
    EXPECT_EQ(await(text), "contents");

    Delivery<ax::Data> data;
    files->getDataFromFile(dir / "a.txt", data.callback());
    EXPECT_EQ(await(data).getSize(), 8);

    Delivery<std::string> missing;
    files->getStringFromFile(dir / "missing.txt", missing.callback());
    // A missing file still produces a callback, with an empty string as its result.
    EXPECT_EQ(await(missing), "");
}

TEST_F(FileUtilsAsync, WritesOwnTheirDataSoTheCallerMayChangeItAtOnce)
{
    std::string text = "written";
    Delivery<bool> wroteText;
    files->writeStringToFile(text, dir / "t.txt", wroteText.callback());
    // Changed before any update has run, so the file can hold the old text only if the call took
    // its own copy.
    text = "changed";
    EXPECT_TRUE(await(wroteText));
    EXPECT_EQ(dir.readFile("t.txt"), "written");

    ax::ValueMap map{{"k", ax::Value("v")}};
    Delivery<bool> wroteMap;
    files->writeValueMapToFile(map, dir / "m.plist", wroteMap.callback());
    map.clear();
    EXPECT_TRUE(await(wroteMap));
    EXPECT_EQ(files->getValueMapFromFile(dir / "m.plist").at("k").asString(), "v");

    Delivery<bool> wroteVector;
    files->writeValueVectorToFile(ax::ValueVector{ax::Value(1)}, dir / "v.plist", wroteVector.callback());
    EXPECT_TRUE(await(wroteVector));

    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>("abc"), 3);
    Delivery<bool> wroteData;
    // The folder does not exist and is not created for the caller, so the write reports false.
    files->writeDataToFile(std::move(data), dir / "missing-folder/d.bin", wroteData.callback());
    EXPECT_FALSE(await(wroteData));
}

TEST_F(FileUtilsAsync, FileSystemQueriesAndChangesReportTheirResults)
{
    dir.writeFile("old.txt", "x");
    struct Case {
        const char* name;
        std::function<void(std::function<void(bool)>)> start;
        bool expected;
    };
    // The rows share one directory and depend on their order: rename turns old.txt into new.txt,
    // remove deletes it, and the second remove fails because it is gone.
    const Case cases[] = {
        {"exists", [&](auto cb) { files->isFileExist(dir / "old.txt", cb); }, true},
        {"missing", [&](auto cb) { files->isFileExist(dir / "none.txt", cb); }, false},
        {"directory", [&](auto cb) { files->isDirectoryExist(dir.path(), cb); }, true},
        {"rename", [&](auto cb) { files->renameFile(dir.path(), "old.txt", "new.txt", cb); }, true},
        {"remove", [&](auto cb) { files->removeFile(dir / "new.txt", cb); }, true},
        {"remove again", [&](auto cb) { files->removeFile(dir / "new.txt", cb); }, false},
    };
    for (const Case& c : cases) {
        Delivery<bool> delivery;
        c.start(delivery.callback());
        EXPECT_EQ(await(delivery), c.expected) << c.name;
    }
    EXPECT_FALSE(dir.exists("new.txt"));
}

TEST_F(FileUtilsAsync, OperationThatThrowsDeliversItsFailureResultOnTheMainThread)
{
    ax::test::LogCapture capture;
    Delivery<bool> delivery;
    // Set to true beforehand, so the false below can only have been delivered by the callback.
    delivery.result = true;
    FileUtils::performOperationOffthread([]() -> bool { throw std::runtime_error("disk gone"); }, delivery.callback());
    EXPECT_FALSE(await(delivery));
    EXPECT_TRUE(capture.contains("[FileUtils] File operation failed: disk gone\n"));
}

TEST_F(FileUtilsAsync, PurgeWithReadsInFlightStopsTheWorkersBeforeTheFileServiceGoes)
{
    dir.writeFile("a.txt", std::string(64 * 1024, 'a'));
    ax::Director* director = ax::Director::getInstance();
    int delivered = 0;
    // Five hundred reads of 64 KiB make it likely that some are still running or queued when
    // shutdown begins.
    for (int i = 0; i < 500; ++i)
        files->getStringFromFile(dir / "a.txt", [&](std::string) { ++delivered; });
    director->end();
    // The call to end only requests the shutdown; this pass of the main loop carries it out.
    director->mainLoop();

    ax::test::LogCapture capture;
    // Asks for the instance again instead of using files, which was obtained before the purge.
    FileUtils::getInstance()->getStringFromFile(dir / "a.txt", [&](std::string) { ++delivered; });
    EXPECT_TRUE(capture.contains("[FileUtils] Workers are stopped; file operation dropped\n"));
    ax::Director::destroyInstance();
    // Covers both the reads started before the shutdown and the one refused after it.
    EXPECT_EQ(delivered, 0) << "completions left queued at teardown are dropped";
}
