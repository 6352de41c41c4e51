#include "shell/commands/GameCommandDialog.h"

#include <fmt/format.h>

#include "shell/GameManager.h"
#include "shell/TcpClient.h"

namespace kelvor {

namespace {
constexpr uint8_t kDialogReplyId = 45;
constexpr uint32_t kAlert = 1;
}

// Server dialogs are not presented: their content shows as an alert and the dialog is declined at once.
void GameCommandDialog::execute()
{
    GameManager* manager = GameManager::getInstance();
    manager->notify(kAlert, ax::Value(fmt::format("[GameCommandDialog] Dialog data: {}", data[1].getDescription())));
    manager->getTcpClient()->sendValueAndList(kDialogReplyId, data[0], ax::ValueVector{ax::Value("cancel")});
}

}
