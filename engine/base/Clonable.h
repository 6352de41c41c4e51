#pragma once

namespace ax {

// Things that hand out fresh, unstarted copies of themselves (actions, animations, frames).
class Clonable {
public:
    virtual ~Clonable() = default;
    // A new autoreleased object of the same kind and parameters.
    virtual Clonable* clone() const = 0;
};

}
