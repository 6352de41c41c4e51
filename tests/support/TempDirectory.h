#pragma once

#include <string>
#include <string_view>

namespace ax::test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDirectory {
public:
    TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory();

    // Absolute, ending in '/'.
    const std::string& path() const { return root; }
    std::string operator/(std::string_view name) const { return root + std::string(name); }

    // Creates the missing folders of the name, then the file.
    void writeFile(std::string_view name, std::string_view contents) const;
    std::string readFile(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::string root;
};

// Sets an environment variable for the scope and restores the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::string name;
    std::string previous;
    bool hadPrevious = false;
};

}
