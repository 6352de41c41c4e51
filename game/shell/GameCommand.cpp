/*
 * Turns a message from the server into a command object and checks its data. create picks the
 * class from the message id, unpack decodes the MessagePack payload into data and lets the
 * subclass prepare, and validate compares the type signature of the data with the subclass's
 * descriptor. Problems from both steps gather in errors, so validate must come after unpack.
 */
#include "shell/GameCommand.h"

#include <fmt/format.h>

#include <new>

#include "base/Log.h"
#include "shell/GameCommandAchievement.h"
#include "shell/GameCommandBlockChange.h"
#include "shell/GameCommandBlockMeta.h"
#include "shell/GameCommandBlocks.h"
#include "shell/GameCommandConfigure.h"
#include "shell/GameCommandDialog.h"
#include "shell/GameCommandEffect.h"
#include "shell/GameCommandEntityChange.h"
#include "shell/GameCommandEntityPosition.h"
#include "shell/GameCommandEntityStatus.h"
#include "shell/GameCommandHealth.h"
#include "shell/GameCommandKick.h"
#include "shell/GameCommandLevel.h"
#include "shell/GameCommandLight.h"
#include "shell/GameCommandNotification.h"
#include "shell/GameCommandPlayerInventory.h"
#include "shell/GameCommandPlayerPosition.h"
#include "shell/GameCommandSkill.h"
#include "shell/GameCommandStat.h"
#include "shell/GameCommandZoneExplored.h"
#include "shell/GameCommandZoneSearch.h"
#include "shell/GameCommandZoneStatus.h"
#include "shell/MsgpackReader.h"
#include "shell/TypeSignature.h"

namespace kelvor {

GameCommand* GameCommand::create(int messageId)
{
    // Only the low byte selects the class: 0x102 gives 2 and so a configure command. An id without
    // a case gives null, which the caller has to handle.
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
    // A failed decode does not stop here: prepare still runs, so an override must cope with data
    // that was not filled in.
    unpackPayload(payload, length);
    prepare();
}

void GameCommand::unpackPayload(const uint8_t* payload, size_t length)
{
    msgpack::Reader reader(payload, length);
    try {
        data = msgpack::unpackArray(reader);
    } catch (const msgpack::ParseException&) {
        // The exception ends here and lives on as an error entry, which makes a later validate
        // return false.
        addError("Message unpack failed", true);
    } catch (const std::bad_alloc&) {
        addError("Message unpack failed", true);
    }
    // Taken after the try block so that a payload that failed halfway still reports what it cost;
    // the command queue's budget counts these bytes.
    decodedBytes = reader.decodedBytes;
}

bool GameCommand::validate()
{
    // For a collection the descriptor describes one entry, otherwise the whole array.
    if (isCollection())
        validateCollection();
    else if (!ax_util::matchesPattern(ax_util::getTypeSignature(data), descriptor()))
        addError(fmt::format("Data does not match descriptor: {}", ax_util::getTypeSignature(data)), false);
    // Errors from unpacking count as well, so matching data alone is not enough.
    return errors.empty();
}

void GameCommand::validateCollection()
{
    // A hostile payload of many tiny bad entries must not turn into hundreds of megabytes of messages.
    constexpr size_t kMaxCollectionErrors = 100;
    // Errors already present use up the limit too. With none before and 150 bad entries, the walk
    // stops after the 100th; an empty collection adds no error.
    for (size_t index = 0; index < data.size() && errors.size() < kMaxCollectionErrors; ++index) {
        const ax::Value& entry = data[index];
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
