/*
 * Turns a message id and its payload bytes into a command ready to run, and decides whether its
 * data is usable. The factory picks the subclass, unpacking decodes the bytes into data and then
 * lets the subclass prepare, and validation compares the type signature of data with the
 * subclass's descriptor. Failures on the way are collected in errors, and a single one makes
 * validation fail, so validate has to follow unpack. Subclasses index straight into data when they
 * execute and rely on that check for its shape.
 */
#include "shell/commands/GameCommand.h"

#include <fmt/format.h>

#include <new>

#include "base/Log.h"
#include "shell/commands/GameCommandAchievement.h"
#include "shell/commands/GameCommandBlockChange.h"
#include "shell/commands/GameCommandBlockMeta.h"
#include "shell/commands/GameCommandBlocks.h"
#include "shell/commands/GameCommandConfigure.h"
#include "shell/commands/GameCommandDialog.h"
#include "shell/commands/GameCommandEffect.h"
#include "shell/commands/GameCommandEntityChange.h"
#include "shell/commands/GameCommandEntityPosition.h"
#include "shell/commands/GameCommandEntityStatus.h"
#include "shell/commands/GameCommandHealth.h"
#include "shell/commands/GameCommandKick.h"
#include "shell/commands/GameCommandLevel.h"
#include "shell/commands/GameCommandLight.h"
#include "shell/commands/GameCommandNotification.h"
#include "shell/commands/GameCommandPlayerInventory.h"
#include "shell/commands/GameCommandPlayerPosition.h"
#include "shell/commands/GameCommandSkill.h"
#include "shell/commands/GameCommandStat.h"
#include "shell/commands/GameCommandZoneExplored.h"
#include "shell/commands/GameCommandZoneSearch.h"
#include "shell/commands/GameCommandZoneStatus.h"
#include "shell/wire/MsgpackReader.h"
#include "shell/wire/TypeSignature.h"

namespace kelvor {

GameCommand* GameCommand::create(int messageId)
{
    // Higher bits are dropped, so 0x103 selects case 3, and -1 becomes 255, the kick.
    switch (messageId & 0xff) {
    case 2:
        return new GameCommandConfigure();
    case 3:
        return new GameCommandBlocks();
    case 4:
        return new GameCommandPlayerInventory();
    case 5:
        return new GameCommandPlayerPosition();
    case 6:
        return new GameCommandEntityPosition();
    case 7:
        return new GameCommandEntityStatus();
    case 8:
        return new GameCommandEntityChange();
    case 9:
        return new GameCommandBlockChange();
    case 15:
        return new GameCommandLight();
    case 17:
        return new GameCommandZoneStatus();
    case 18:
        return new GameCommandHealth();
    case 20:
        return new GameCommandBlockMeta();
    case 23:
        return new GameCommandZoneSearch();
    case 29:
        return new GameCommandAchievement();
    case 30:
        return new GameCommandEffect();
    case 33:
        return new GameCommandNotification();
    case 35:
        return new GameCommandSkill();
    case 44:
        return new GameCommandStat();
    case 45:
        return new GameCommandDialog();
    case 53:
        return new GameCommandZoneExplored();
    case 61:
        return new GameCommandLevel();
    case 255:
        return new GameCommandKick();
    default:
        return nullptr;
    }
}

void GameCommand::unpack(const uint8_t* payload, size_t length)
{
    // Decode failures are recorded here, not thrown, so prepare also runs after a failed unpack
    // and has to cope with empty data.
    unpackPayload(payload, length);
    prepare();
}

void GameCommand::unpackPayload(const uint8_t* payload, size_t length)
{
    // Declared outside the try block so that its byte count can still be read after a failed
    // decode.
    msgpack::Reader reader(payload, length);
    try {
        data = msgpack::unpackArray(reader);
    } catch (const msgpack::ParseException&) {
        addError("Message unpack failed", true);
    } catch (const std::bad_alloc&) {
        addError("Message unpack failed", true);
    }
    decodedBytes = reader.decodedBytes;
}

bool GameCommand::validate()
{
    if (isCollection())
        validateCollection();
    else if (!ax_util::matchesPattern(ax_util::getTypeSignature(data), descriptor()))
        addError(fmt::format("Data does not match descriptor: {}", ax_util::getTypeSignature(data)), false);
    // Errors from unpacking count too: an empty collection passes the check above, yet the result
    // is false if it is empty because decoding failed.
    return errors.empty();
}

void GameCommand::validateCollection()
{
    // A hostile payload of many tiny bad entries must not turn into hundreds of megabytes of messages.
    constexpr size_t kMaxCollectionErrors = 100;
    // Errors recorded earlier count towards the limit. Stopping there leaves later entries
    // unchecked, which cannot change the verdict, because errors is no longer empty.
    for (size_t index = 0; index < data.size() && errors.size() < kMaxCollectionErrors; ++index) {
        const ax::Value& entry = data[index];
        // The entry is read as an array below, so one of another type is reported and passed over
        // first.
        if (entry.getType() != ax::Value::Type::VECTOR) {
            errors.push_back(fmt::format("Collection data at index {} is not an array (is '{}')", index, ax_util::getTypeLetter(entry)));
            continue;
        }
        std::string signature = ax_util::getTypeSignature(entry.asValueVector());
        if (!ax_util::matchesPattern(signature, descriptor()))
            errors.push_back(fmt::format("Collection data at index {} does not match descriptor: {}", index, signature));
    }
}

void GameCommand::addError(std::string message, bool logIt)
{
    if (logIt)
        ax::logError("{}[GameCommand] CRITICAL ERROR: {}\n", message);
    errors.push_back(std::move(message));
}

}
