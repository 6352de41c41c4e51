#include "gui/DefaultInputManager.h"

namespace kelvor {

DefaultInputManager* DefaultInputManager::create(GameManager*)
{
    auto* input = new DefaultInputManager();
    input->autorelease();
    return input;
}

}
