#pragma once

#include <string>
#include <vector>

namespace ax::test {

// An Xvfb of its own (1920x1080x24), for tests whose real input must not meet other tests' windows
// on the shared display. The server picks a free display number and reports it once it accepts clients;
// it never resets, so a process may close its last window and open another at once.
class PrivateXServer {
public:
    // Extra arguments go to Xvfb, e.g. {"-extension", "GLX"} for a server without GLX.
    explicit PrivateXServer(const std::vector<std::string>& extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool valid() const { return !display.empty(); }
    // ":N", ready for DISPLAY.
    const std::string& getDisplay() const { return display; }

private:
    int pid = -1;
    std::string display;
};

// Points DISPLAY somewhere else while it lives.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& display);
    ~ScopedDisplay();
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    bool hadDisplay = false;
    std::string previous;
};

}
