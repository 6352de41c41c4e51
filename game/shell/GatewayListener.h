#pragma once

// What the main menu shows of the gateway's answers; the menu implements it and registers itself with the
// game manager.

#include <string>
#include <vector>

namespace kelvor {

struct NewsPost {
    std::string title;
    std::string content;
    std::string publishedAt;
};

class GatewayListener {
public:
    virtual ~GatewayListener() = default;

    virtual void showError(const std::string& text) = 0;
    virtual void showResetPasswordMenu() = 0;
    virtual void showPlayMenu() = 0;
    virtual void showNews(const std::vector<NewsPost>& posts) = 0;
    // The gateway took the sign-in; the form that asked for it is done.
    virtual void onSignedIn() {}
};

}
