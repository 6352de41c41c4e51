#include <string_view>

#include "platform/Application.h"
#include "shell/AppDelegate.h"

// The terminal already speaks UTF-8 with escape sequences, so there is no console to set up. "--fps"
// prints the frame rate once a second; other arguments are not used.
int main(int argc, char** argv)
{
    AppDelegate application;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--fps")
            application.setFrameRateReport(true);
    }
    return ax::Application::getInstance()->run();
}
