#include "support/FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/Log.h"

namespace kelvor::fuzz {
namespace {

class DroppingSink : public ax::LogSink {
public:
    void write(const ax::LogItem& item, std::string_view tag) override
    {
        // Touch the finished line so that a fault in building it still shows.
        volatile size_t length = item.text.size() + tag.size();
        (void)length;
    }
};

DroppingSink droppingSink;
volatile size_t keptDigest = 0;

}

FuzzEnvironment& FuzzEnvironment::get()
{
    static FuzzEnvironment environment;
    return environment;
}

FuzzEnvironment::FuzzEnvironment()
{
    ax::setLogSink(&droppingSink);
    // In memory where possible: the settings store syncs every write, which a disk makes slow.
    std::error_code ignored;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kelvor-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("kelvor-fuzz: mkdtemp");
        std::abort();
    }
    scratch = pattern;
}

FuzzEnvironment::~FuzzEnvironment()
{
    ax::setLogSink(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void FuzzEnvironment::keep(size_t digest)
{
    keptDigest = keptDigest + digest;
}

std::string FuzzEnvironment::writeFile(std::string_view name, const uint8_t* data, size_t size) const
{
    std::string path = scratch + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) {
        std::perror("kelvor-fuzz: writing the scratch file");
        std::abort();
    }
    return path;
}

}
