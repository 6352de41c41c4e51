/*
 * Turns the array in data[3] into search results and passes them to the interface with the text of
 * data[0]. Entries are filtered by shape first and by the range of their counts second, so the
 * conversion can index fields directly. A wrong shape is dropped silently, while bad counts are
 * tallied into one warning. The interface is called even when no entry survives.
 */
#include "shell/commands/GameCommandZoneSearch.h"

#include <vector>

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "gui/GameGui.h"
#include "shell/wire/TypeSignature.h"

namespace kelvor {

namespace {

// A bracketed group stands for one field, so the pattern covers indexes 0 to 11 and [Sx] falls on
// 8 and 11.
constexpr const char* kResultPattern = "SSNNANNS[Sx]SN[Sx]";

// Nil reads as the empty text.
std::string textOf(const ax::Value& value)
{
    return value.getType() == ax::Value::Type::NONE ? std::string() : value.asString();
}

// These indexes are the ones resultOf reads with asInt, so the two must change together.
bool hasCounts(const ax::ValueVector& entry)
{
    for (size_t index : {2, 3, 6, 10})
        if (!ServerInteger::readAs<int32_t>(entry[index]))
            return false;
    return true;
}

// The counts were checked to fit 32 bits.
ZoneSearchResult resultOf(const ax::ValueVector& entry)
{
    ZoneSearchResult result;
    result.zoneId = textOf(entry[0]);
    result.zoneName = textOf(entry[1]);
    result.playerCount = entry[2].asInt(0);
    result.highlightedPlayerCount = entry[3].asInt(0);
    result.exploredPercentage = entry[6].asInt(0);
    result.biomeName = textOf(entry[7]);
    result.nameSuffix = textOf(entry[8]);
    result.markerKind = textOf(entry[9]);
    result.locked = entry[10].asInt(0);
    result.scenarioKey = textOf(entry[11]);
    return result;
}

}

void GameCommandZoneSearch::execute()
{
    // The teleport panel that asks exists only inside a zone.
    GameGui* gui = GameGui::getCurrent();
    if (!gui) {
        ax::logWarn("{}[GameCommandZoneSearch] No interface for the search results\n");
        return;
    }
    const ax::ValueVector& entries = data[3].asValueVector();
    std::vector<ZoneSearchResult> results;
    results.reserve(entries.size());
    size_t refused = 0;
    for (const ax::Value& entry : entries) {
        if (entry.getType() != ax::Value::Type::VECTOR ||
            !ax_util::matchesTypeSignature(entry.asValueVector(), kResultPattern))
            continue;
        if (!hasCounts(entry.asValueVector())) {
            ++refused;
            continue;
        }
        results.push_back(resultOf(entry.asValueVector()));
    }
    if (refused != 0)
        ax::logWarn("{}[GameCommandZoneSearch] Skipping {} results with counts out of range\n", refused);
    gui->showZoneSearchResults(data[0].asString(), std::move(results));
}

}
