#pragma once

#include "platform/Application.h"
#include "platform/RenderView.h"

namespace kelvor {
class GameManager;
}

// The game's application: sets up the window's context, the view and the frame rate at launch, and
// keeps the game manager for the whole run.
class AppDelegate : public ax::Application {
public:
    ~AppDelegate() override;

    // The game window's context: RGBA8 with depth 24 and stencil 8, visible, decorated and paced by vsync.
    static ax::GraphicsContextAttributes windowAttributes();

    // Prints the frame rate to the terminal once a second (the command line's --fps).
    void setFrameRateReport(bool report) { frameRateReport = report; }

    void initGraphicsContextAttributes() override;
    bool onLaunch() override;
    void onMinimize() override {}
    void onRestore() override {}
    void onShutdownRequested() override {}
    void setGraphicsContextAttributesHook() override {}

private:
    kelvor::GameManager* gameManager = nullptr;
    bool frameRateReport = false;
};
