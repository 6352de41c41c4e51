/*
 * Shows the panel and remembers the block it was opened from, without reading or owning that
 * block.
 */
#include "gui/TeleportPanel.h"

namespace kelvor {

TeleportPanel* TeleportPanel::create()
{
    auto* panel = new TeleportPanel();
    if (!panel->init()) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

void TeleportPanel::open(void* block)
{
    teleporter = block;
    setVisible(true);
}

}
