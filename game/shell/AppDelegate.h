#pragma once

#include "platform/Application.h"

// The game's application: sets up the window's context, the view and the frame rate at launch.
class AppDelegate : public ax::Application {
public:
    void initGraphicsContextAttributes() override;
    bool onLaunch() override;
    void onMinimize() override {}
    void onRestore() override {}
    void onShutdownRequested() override {}
    void setGraphicsContextAttributesHook() override {}
};
