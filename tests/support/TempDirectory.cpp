/*
 * Gives a test a folder and environment settings that are undone when their objects go out of
 * scope. File names are appended to root, which therefore has to end in a slash.
 */
#include "TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ax::test {

TempDirectory::TempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvor-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern + "/";
}

TempDirectory::~TempDirectory()
{
    // Collects failures in place of exceptions, since one leaving a destructor would end the
    // program.
    std::error_code error;
    // Tests may leave folders without write permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error); !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // permissions() follows symlinks, so without the second test a link could change rights
        // outside this folder. The rights are added before the iterator advances into the folder,
        // which needs them to list it.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(root, error);
}

void TempDirectory::writeFile(std::string_view name, std::string_view contents) const
{
    const std::filesystem::path file = root + std::string(name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
}

std::string TempDirectory::readFile(std::string_view name) const
{
    std::ifstream in(root + std::string(name), std::ios::binary);
    // A missing file gives an empty string; exists() tells the two apart.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDirectory::exists(std::string_view name) const
{
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(root + std::string(name), error));
}

ScopedEnvironment::ScopedEnvironment(const char* variable, const std::string& value) : name(variable)
{
    if (const char* old = std::getenv(variable)) {
        // Copied because setenv below may invalidate getenv's pointer. The flag separates a
        // variable that was empty from one that was unset.
        previous = old;
        hadPrevious = true;
    }
    setenv(variable, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadPrevious)
        setenv(name.c_str(), previous.c_str(), 1);
    else
        unsetenv(name.c_str());
}

}
