#pragma once

#include <cstdint>

#include "base/Utils.h"
#include "shell/commands/GameCommand.h"

namespace kelvor {

// Message 3: fills a rectangle of blocks (a chunk) from block data, in time slices.
class GameCommandBlocks : public GameCommand {
public:
    void execute() override;
    void prepare() override;
    bool isDone() const override { return nextEntry >= entryCount; }
    bool isCollection() const override { return true; }
    bool isCompressed() const override { return true; }
    const char* descriptor() const override { return "NNNNA"; }

protected:
    // Applies entries from nextEntry on until the slice is used up; the check comes before each entry.
    template <typename ApplyEntry>
    void applyInSlice(ApplyEntry applyEntry)
    {
        double sliceEnd = ax::utils::getTimeInSeconds() + kSliceSeconds;
        while (nextEntry < entryCount && ax::utils::getTimeInSeconds() < sliceEnd)
            applyEntry(data[size_t(nextEntry++)]);
    }

    uint64_t entryCount = 0;
    uint64_t nextEntry = 0;

private:
    // Keeps a burst of chunk data from stalling a frame.
    static constexpr double kSliceSeconds = 0.00075;

    void applyEntry(const ax::Value& entry);
};

}
