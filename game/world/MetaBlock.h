#pragma once

// The server's meta record of one cell (owner, sign text, machine settings): kept by the zone while the
// cell has one. Ownership is decided against the current player.

#include <cstdint>
#include <string>

#include "base/Object.h"
#include "base/Value.h"

namespace kelvor {

class Item;

class MetaBlock : public ax::Object {
public:
    static MetaBlock* create(int16_t x, int16_t y, Item* item, const ax::ValueMap& data);

    // The owner is the data's "p" entry, "" without one.
    void setData(const ax::ValueMap& data);
    bool isOwnedByPlayer() const;

    int16_t getX() const { return x; }
    int16_t getY() const { return y; }
    Item* getItem() const { return item; }
    void setItem(Item* newItem) { item = newItem; }
    const ax::ValueMap& getData() const { return data; }
    const std::string& getOwner() const { return owner; }

private:
    MetaBlock(int16_t x, int16_t y, Item* item) : x(x), y(y), item(item) {}

    int16_t x;
    int16_t y;
    Item* item;
    ax::ValueMap data;
    std::string owner;
};

}
