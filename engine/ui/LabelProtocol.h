#pragma once

#include <string_view>

namespace ax {

// Nodes that show a text; a second base after Node.
class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(std::string_view text) = 0;
    virtual std::string_view getString() const = 0;
};

}
