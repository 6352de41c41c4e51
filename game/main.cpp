#include "platform/Application.h"
#include "shell/AppDelegate.h"

// The terminal already speaks UTF-8 with escape sequences, so there is no console to set up; the
// arguments are not used.
int main()
{
    AppDelegate application;
    return ax::Application::getInstance()->run();
}
