#pragma once

#include <vector>

namespace ax {

class AutoreleasePool;

// Owns the stack of autorelease pools; only "engine autorelease pool" is ever made.
class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const { return poolStack.back(); }

private:
    friend class AutoreleasePool;

    PoolManager();
    ~PoolManager();

    void push(AutoreleasePool* pool);
    void pop();

    std::vector<AutoreleasePool*> poolStack;
};

}
