/*
 * Checks how server messages become commands: the factory maps a message id to a command, unpack()
 * fills its data from msgpack bytes, and validate() compares that data with the command's
 * descriptor and collects error texts. Most cases build the bytes with packed() and hold the
 * command in a CommandHandle, so its reference is given back even when an assertion ends the test
 * early. The later tests step block commands with execute() until they are done and check the
 * order in which the shared GameManager queues commands.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "support/MsgpackTestValues.h"
#include "shell/commands/GameCommand.h"
#include "shell/commands/GameCommandKick.h"
#include "shell/GameManager.h"
#include "shell/wire/MsgpackWriter.h"
#include "support/LogCapture.h"

namespace {

using kelvor::GameCommand;
using kelvor::test::fromHex;

// Owns one command for the test's length.
struct CommandHandle {
    // The factory hands the command over with a reference count of 1, and this handle owns that
    // reference. An unknown id gives null, which the destructor allows for, but operator-> does
    // not check, so test the pointer before using it.
    explicit CommandHandle(int id) : command(GameCommand::create(id)) {}
    ~CommandHandle()
    {
        if (command)
            command->release();
    }
    GameCommand* operator->() const { return command; }
    GameCommand* command;
};

// Encodes the values as one msgpack array, the outer shape of a message: its elements are the
// command's fields or, for a collection, its entries.
std::vector<uint8_t> packed(const ax::ValueVector& values)
{
    std::vector<uint8_t> bytes;
    kelvor::msgpack::packArray(bytes, values);
    return bytes;
}

// Wraps a list as a single value, so that it can stand as one entry or field inside the outer list
// given to packed().
ax::Value array(ax::ValueVector values)
{
    return ax::Value(std::move(values));
}

TEST(GameCommand, EveryServerMessageIdMakesItsCommand)
{
    // The flags field is a set of letters: C for a collection, Z for compressed, P for priority. A
    // letter that is absent is checked too, so "" means that all three must be false.
    struct Case {
        int id;
        const char* className;
        const char* descriptor;
        const char* flags;
    };
    // In a descriptor each position stands for one field: N takes a number, S a string, D a map, A
    // an array, x null and a dot anything. Brackets list alternatives, so [Nx] takes a number or
    // null.
    const Case cases[] = {
        {2, "Configure", "[SN]DDD", "Z"},
        {3, "Blocks", "NNNNA", "CZ"},
        {4, "PlayerInventory", "D", ""},
        {5, "PlayerPosition", "NN", ""},
        {6, "EntityPosition", "NNNNN[Nx][Nx][Nx][Nx]", "C"},
        {7, "EntityStatus", "N[Nx][Sx]N[Dx]", "C"},
        {8, "EntityChange", "ND", "C"},
        {9, "BlockChange", "NNN[Nx][Nx][Nx]", "C"},
        {15, "Light", "NNNA", "C"},
        {17, "ZoneStatus", "D", ""},
        {18, "Health", "N", ""},
        {20, "BlockMeta", "NN[Dx]", "C"},
        {23, "ZoneSearch", "SNNAN", ""},
        {29, "Achievement", "SN", "C"},
        {30, "Effect", "NNS.", ""},
        {33, "Notification", ".N", ""},
        {35, "Skill", "SN", "C"},
        {44, "Stat", "S.", "C"},
        {45, "Dialog", "ND", "Z"},
        {53, "ZoneExplored", "N", "C"},
        {61, "Level", "N", ""},
        {255, "Kick", "SN", "P"},
    };
    for (const auto& c : cases) {
        CommandHandle command(c.id);
        ASSERT_NE(command.command, nullptr) << c.id;
        std::string flags = c.flags;
        // The text of typeid names differs between compilers and may be mangled, so the class name
        // is searched for inside it rather than compared whole.
        EXPECT_NE(std::string(typeid(*command.command).name()).find("GameCommand" + std::string(c.className)), std::string::npos) << c.id;
        EXPECT_STREQ(command->descriptor(), c.descriptor) << c.id;
        EXPECT_EQ(command->isCollection(), flags.find('C') != std::string::npos) << c.id;
        EXPECT_EQ(command->isCompressed(), flags.find('Z') != std::string::npos) << c.id;
        EXPECT_EQ(command->isPriority(), flags.find('P') != std::string::npos) << c.id;
        EXPECT_EQ(command->getReferenceCount(), 1u);
        EXPECT_TRUE(command->getData().empty());
        EXPECT_TRUE(command->getErrors().empty());
    }
    // 255 + 256 * 3 is 1023, whose low byte is 255, so it must make the same command as id 255.
    CommandHandle wrapped(255 + 256 * 3);
    EXPECT_NE(dynamic_cast<kelvor::GameCommandKick*>(wrapped.command), nullptr);
}

TEST(GameCommand, IdsWithoutACommandMakeNothingAndLogNothing)
{
    ax::test::LogCapture capture;
    for (int id : {0, 1, 10, 254})
        EXPECT_EQ(GameCommand::create(id), nullptr) << id;
    EXPECT_TRUE(capture.lines().empty());
}

TEST(GameCommand, ValidationReportsEachMismatchWithItsText)
{
    struct Case {
        int id;
        ax::ValueVector data;
        std::vector<std::string> errors;
    };
    // The descriptor in an error text is built from the data received, one letter per value. For
    // id 9 the fourth value "a" breaks [Nx], and the entry 1, 2, 3, "a", null, null is reported as
    // NNNSxx. A collection is checked entry by entry and goes on after a bad one, so id 29 reports
    // indexes 1, 2 and 3 while index 0 passes.
    const Case cases[] = {
        {18, {ax::Value(true)}, {}},
        {18, {ax::Value(5)}, {}},
        {2, {ax::Value(5)}, {"Data does not match descriptor: N"}},
        {2, {ax::Value(1), ax::Value(ax::ValueMap{}), ax::Value(ax::ValueMap{}), ax::Value(ax::ValueMap{})}, {}},
        {9, {array({ax::Value(1), ax::Value(2), ax::Value(3), ax::Value(), ax::Value(), ax::Value()})}, {}},
        {9, {array({ax::Value(1), ax::Value(2), ax::Value(3), ax::Value("a"), ax::Value(), ax::Value()})},
            {"Collection data at index 0 does not match descriptor: NNNSxx"}},
        {29, {array({ax::Value("a"), ax::Value(1)}), array({ax::Value(1)}), ax::Value(3), array({})},
            {"Collection data at index 1 does not match descriptor: N",
                "Collection data at index 2 is not an array (is 'N')",
                "Collection data at index 3 does not match descriptor: "}},
        {29, {}, {}},
        {30, {ax::Value(1), ax::Value(2), ax::Value("e"), array({})}, {}},
        {33, {ax::Value(), ax::Value(1)}, {}},
    };
    for (const auto& c : cases) {
        CommandHandle command(c.id);
        std::vector<uint8_t> bytes = packed(c.data);
        command->unpack(bytes.data(), bytes.size());
        // The return value and the error list must agree: validate() is true exactly when no error
        // was collected.
        EXPECT_EQ(command->validate(), c.errors.empty()) << c.id;
        EXPECT_EQ(command->getErrors(), c.errors) << c.id;
    }
}

TEST(GameCommand, UnpackFailureIsLoggedAndFailsValidation)
{
    struct Case {
        int id;
        const char* hex;
        std::vector<std::string> errors;
    };
    // 92 announces an array of two elements but only one follows; 81 a1 61 01 is a complete map,
    // which is not the array a message needs. The unpack error stays in the list when validate()
    // runs. For id 18 the missing number adds a second error, while id 29 is a collection, and one
    // without entries has nothing to mismatch.
    const Case cases[] = {
        {18, "92 01", {"Message unpack failed", "Data does not match descriptor: "}},
        {29, "81 a1 61 01", {"Message unpack failed"}},
        {18, "", {"Message unpack failed", "Data does not match descriptor: "}},
    };
    for (const auto& c : cases) {
        ax::test::LogCapture capture;
        CommandHandle command(c.id);
        std::vector<uint8_t> bytes = fromHex(c.hex);
        command->unpack(bytes.data(), bytes.size());
        EXPECT_FALSE(command->validate());
        EXPECT_EQ(command->getErrors(), c.errors);
        EXPECT_TRUE(command->getData().empty());
        EXPECT_TRUE(capture.contains("[GameCommand] CRITICAL ERROR: Message unpack failed\n"));
    }
}

TEST(GameCommand, ConfigureLogsItsPackedSizeAndUnpackTime)
{
    ax::test::LogCapture capture;
    CommandHandle command(2);
    std::vector<uint8_t> bytes = packed({ax::Value(1)});
    command->unpack(bytes.data(), bytes.size());
    // One small number packs into two bytes: 91 for an array of one element, then 01.
    EXPECT_TRUE(capture.contains("Configuration packed size is 2\n"));
    EXPECT_TRUE(capture.contains("Configuration unpacking took 0.00s\n"));
}

TEST(GameCommand, HugeBadCollectionKeepsItsErrorListBounded)
{
    CommandHandle command(29);
    // None of the 100000 entries is an array, so each would earn an error of its own; the list
    // must stop at 100.
    std::vector<uint8_t> bytes = packed(ax::ValueVector(100000, ax::Value(1)));
    command->unpack(bytes.data(), bytes.size());
    EXPECT_FALSE(command->validate());
    EXPECT_EQ(command->getErrors().size(), 100u);
}

TEST(GameCommand, BlockCommandsAreDoneOnceEveryEntryIsApplied)
{
    for (int id : {3, 9}) {
        CommandHandle empty(id);
        std::vector<uint8_t> none = packed({});
        // With no entries there is nothing to execute, so the command is done without a single
        // execute() call.
        empty->unpack(none.data(), none.size());
        EXPECT_TRUE(empty->validate());
        EXPECT_TRUE(empty->isDone()) << id;

        // Entries that pass the descriptor but name no block, so a zone left by another test ignores them.
        ax::Value entry = id == 3 ? array({ax::Value(-1), ax::Value(-1), ax::Value(0), ax::Value(0), array({})})
                                  : array({ax::Value(-1), ax::Value(-1), ax::Value(0), ax::Value(), ax::Value(), ax::Value()});
        CommandHandle some(id);
        std::vector<uint8_t> three = packed({entry, entry, entry});
        some->unpack(three.data(), three.size());
        EXPECT_TRUE(some->validate()) << id;
        EXPECT_FALSE(some->isDone()) << id;
        // The work may be spread over several execute() calls, so the loop runs until the command
        // is done. The limit of 100 turns a command that never finishes into a failed check
        // instead of a hang.
        for (int frame = 0; frame < 100 && !some->isDone(); ++frame)
            some->execute();
        EXPECT_TRUE(some->isDone()) << id;
    }
}

TEST(GameManagerShell, PriorityCommandsQueueBehindEarlierPriorityOnes)
{
    kelvor::GameManager* manager = kelvor::GameManager::getInstance();
    // The manager is shared by the whole test executable, so commands left in its queue by another
    // test would spoil the comparison below.
    manager->releaseCommands();
    CommandHandle normal(18);
    CommandHandle firstKick(255);
    CommandHandle secondKick(255);
    manager->queueCommand(normal.command);
    manager->queueCommand(firstKick.command);
    manager->queueCommand(secondKick.command);
    // The ordinary command was queued first yet comes last. The second kick goes behind the first,
    // so priority commands keep their order of arrival.
    std::vector<GameCommand*> expected = {firstKick.command, secondKick.command, normal.command};
    EXPECT_EQ(manager->getCommandQueue(), expected);
    // One reference belongs to the handle and one to the queue.
    EXPECT_EQ(normal->getReferenceCount(), 2u);
    manager->releaseCommands();
}

}
