#include "support/FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "shell/GameManager.h"
#include "support/RecordingDevice.h"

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

// A 1 x 1 opaque white RGBA PNG.
constexpr uint8_t kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03, 0xfd, 0xfb, 0x5e,
    0x6b, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string sheetNamed(std::string_view frame)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict><key>" +
           std::string(frame) +
           "</key><dict><key>frame</key><string>{{0,0},{1,1}}</string><key>offset</key><string>{0,0}</string>"
           "<key>sourceSize</key><string>{1,1}</string></dict></dict><key>metadata</key><dict><key>format</key>"
           "<integer>2</integer><key>textureFileName</key><string>pixel.png</string></dict></dict></plist>\n";
}
volatile size_t keptDigest = 0;
volatile float keptSum = 0;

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

void FuzzEnvironment::useRecordingDevice()
{
    static const bool installed = [] {
        static ax::Image::GpuCapabilities capabilities;
        capabilities.maxTextureSize = 4096;
        ax::Image::setCapabilityOverride(&capabilities);
        static ax::test::RecordingDeviceScope device;
        return true;
    }();
    (void)installed;
}

GameManager* FuzzEnvironment::gameManager()
{
    static GameManager* manager = [this] {
        useRecordingDevice();
        writeFile("pixel.png", kPixelPng, sizeof(kPixelPng));
        for (std::string_view sheet : {"guiv2.plist", "title.plist"}) {
            const std::string text = sheetNamed(sheet);
            writeFile(sheet, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
        ax::FileUtils::getInstance()->addSearchPath(scratch, true);
        GameManager* made = GameManager::getInstance();
        if (!made) {
            std::fputs("kelvor-fuzz: the game manager did not start\n", stderr);
            std::abort();
        }
        return made;
    }();
    return manager;
}

void FuzzEnvironment::keep(size_t digest)
{
    keptDigest = keptDigest + digest;
}

void FuzzEnvironment::keep(float sum)
{
    keptSum = keptSum + sum;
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
