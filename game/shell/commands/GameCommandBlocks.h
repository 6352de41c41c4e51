#pragma once

#include <cstdint>

#include "shell/commands/GameCommand.h"

namespace ax {
class Clock;
}

namespace kelvor {

class WorldZone;

// Message 3: fills a rectangle of blocks (a chunk) from block data, in time slices.
class GameCommandBlocks : public GameCommand {
public:
    void execute() override;
    void prepare() override;
    bool isDone() const override { return nextEntry >= entryCount; }
    bool isCollection() const override { return true; }
    bool isCompressed() const override { return true; }
    const char* descriptor() const override { return "NNNNA"; }

    // The time source of the slices; null is the wall clock.
    static void setClock(const ax::Clock* source);

protected:
    // Applies entries from nextEntry on until the slice is used up; the check comes before each entry.
    // Without a zone the whole command is dropped with a warning.
    template <typename ApplyEntry>
    void applyInSlice(const char* logName, ApplyEntry applyEntry)
    {
        WorldZone* zone = currentZone(logName);
        if (!zone)
            return;
        double sliceEnd = now() + kSliceSeconds;
        while (nextEntry < entryCount && now() < sliceEnd)
            applyEntry(zone, data[size_t(nextEntry++)]);
    }

    uint64_t entryCount = 0;
    uint64_t nextEntry = 0;

private:
    // Keeps a burst of chunk data from stalling a frame.
    static constexpr double kSliceSeconds = 0.00075;

    static double now();
    WorldZone* currentZone(const char* logName);
};

}
