#include "platform/UserDefault.h"

#include "base/Log.h"
#include "base/StartupConstants.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"
#include "platform/linux/LinuxFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace ax {

namespace {

constexpr size_t kCountBytes = 4;
constexpr size_t kCipherBlockBytes = 16;
constexpr size_t kMaxLengthBytes = 5;
constexpr const char* kOutOfRange = "ibstream_view::consume out of range!";
constexpr const char* kBadLength = "Format_Bad7BitInt32";

UserDefault* sharedUserDefault = nullptr;

int32_t readCount(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]));
}

void writeCount(uint8_t* bytes, uint32_t count)
{
    bytes[0] = uint8_t(count >> 24);
    bytes[1] = uint8_t(count >> 16);
    bytes[2] = uint8_t(count >> 8);
    bytes[3] = uint8_t(count);
}

void appendLength(std::string& out, uint32_t length)
{
    while (length >= 0x80) {
        out += char(uint8_t(length) | 0x80);
        length >>= 7;
    }
    out += char(length);
}

std::string paddedTo16(std::string_view text)
{
    std::string padded(text.substr(0, kCipherBlockBytes));
    padded.resize(kCipherBlockBytes, '\0');
    return padded;
}

// Reads the file's strings and stops at the first one that does not fit in the bytes.
class EntryReader {
public:
    EntryReader(const uint8_t* bytes, size_t size, size_t position) : bytes(bytes), size(size), position(position) {}

    bool readString(std::string& out)
    {
        uint32_t length = 0;
        if (!readLength(length))
            return false;
        if (length > size - position) {
            error = kOutOfRange;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(bytes + position), length);
        position += length;
        return true;
    }

    size_t offset() const { return position; }
    const char* failure() const { return error; }

private:
    bool readLength(uint32_t& length)
    {
        for (size_t index = 0; index < kMaxLengthBytes; ++index) {
            if (position >= size) {
                error = kOutOfRange;
                return false;
            }
            const uint8_t byte = bytes[position++];
            if (index == kMaxLengthBytes - 1 && byte > 15) {
                error = kBadLength;
                return false;
            }
            length |= uint32_t(byte & 0x7F) << (7 * index);
            if ((byte & 0x80) == 0)
                return true;
        }
        error = kBadLength;
        return false;
    }

    const uint8_t* bytes;
    size_t size;
    size_t position;
    const char* error = nullptr;
};

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}

UserDefault* UserDefault::getInstance()
{
    if (!sharedUserDefault)
        sharedUserDefault = new UserDefault();
    return sharedUserDefault;
}

void UserDefault::destroyInstance()
{
    delete sharedUserDefault;
    sharedUserDefault = nullptr;
}

UserDefault::UserDefault()
{
    values.max_load_factor(0.5f);
}

UserDefault::~UserDefault()
{
    mapping.reset();
    fileStream.close();
}

void UserDefault::init()
{
    if (initialized)
        return;
    FileUtils* files = FileUtils::getInstance();
    if (!files)
        return;
    filePath = files->getWritablePath() + std::string(settingsFileName);
    if (!openStorage())
        return;
    const int64_t fileSize = fileStream.size();
    if (!platform::tryLockExclusive(fileStream.nativeHandle())) {
        logWarn("{}[UserDefault] '{}' is in use by another client; settings changes stay in memory\n", filePath);
        loadUnmapped();
        return;
    }
    if (fileSize > kMaxFileSize) {
        logWarn("{}[UserDefault] '{}' is larger than {} bytes; settings stay in memory\n", filePath, kMaxFileSize);
        fileStream.close();
        initialized = true;
        return;
    }
    loadMapped(fileSize);
}

bool UserDefault::openStorage()
{
    FileStream opened;
    if (!opened.open(filePath, FileStream::UPDATE)) {
        logWarn("{}UserDefault::init open storage file '{}' failed!\n", filePath);
        return false;
    }
    platform::restrictToOwner(opened.nativeHandle());
    fileStream = std::move(opened);
    return true;
}

// Another client holds the file: read what it holds, never write it.
void UserDefault::loadUnmapped()
{
    const int64_t fileSize = std::min<int64_t>(fileStream.size(), kMaxFileSize);
    std::string contents(size_t(fileSize), '\0');
    const int got = fileStream.read(contents.data(), uint32_t(contents.size()));
    contents.resize(size_t(std::max(got, 0)));
    parse(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
    fileStream.close();
    initialized = true;
}

// A file shorter than the capacity is read first and then extended, so its entries survive.
void UserDefault::loadMapped(int64_t fileSize)
{
    const size_t mappedLength = size_t(std::max<int64_t>(fileSize, capacity));
    if (!platform::reserveFileSpace(fileStream.nativeHandle(), int64_t(mappedLength))) {
        logWarn("{}UserDefault::init failed to truncate '{}'.\n", filePath);
        fileStream.close();
        return;
    }
    initialized = true;
    if (!mapping.map(fileStream.nativeHandle(), mappedLength)) {
        giveUpFile();
        logWarn("{}UserDefault::init map file '{}' failed, we can't save data persisit this time, next time we will retry!\n", filePath);
        return;
    }
    const LoadResult loaded = parse(mapping.data(), size_t(fileSize));
    realSize = int32_t(loaded.entriesEnd - kCountBytes);
    if (loaded.damaged) {
        logWarn("{}[UserDefault] '{}' is damaged; keeping {} entries and rewriting it\n", filePath, values.size());
        // Cover the whole damaged region so the rewrite clears it.
        realSize = int32_t(std::max<int64_t>(fileSize, kCountBytes) - int64_t(kCountBytes));
        flush();
        return;
    }
    zeroStaleTail(size_t(fileSize));
}

UserDefault::LoadResult UserDefault::parse(const uint8_t* bytes, size_t size)
{
    LoadResult result;
    if (size == 0)
        return result;
    if (size < kCountBytes) {
        logWarn("{}[UserDefault] {}\n", kOutOfRange);
        result.damaged = true;
        return result;
    }
    const int32_t count = readCount(bytes);
    EntryReader reader(bytes, size, kCountBytes);
    for (int32_t index = 0; index < count; ++index) {
        std::string key;
        std::string value;
        if (!reader.readString(key) || !reader.readString(value)) {
            logWarn("{}[UserDefault] {}\n", reader.failure());
            result.damaged = true;
            break;
        }
        if (encryptEnabled) {
            crypt(reinterpret_cast<uint8_t*>(key.data()), key.size(), 0);
            crypt(reinterpret_cast<uint8_t*>(value.data()), value.size(), 0);
        }
        if (!key.empty())
            values.insert_or_assign(std::move(key), std::move(value));
        result.entriesEnd = reader.offset();
    }
    if (count < 0) {
        logWarn("{}[UserDefault] {}\n", kOutOfRange);
        result.damaged = true;
    }
    return result;
}

// Bytes behind the entries may still hold values an older writer replaced or deleted.
void UserDefault::zeroStaleTail(size_t fileSize)
{
    const size_t used = kCountBytes + size_t(realSize);
    const size_t end = std::min(fileSize, mapping.size());
    if (end <= used)
        return;
    uint8_t* tail = mapping.data() + used;
    if (std::all_of(tail, mapping.data() + end, [](uint8_t byte) { return byte == 0; }))
        return;
    std::memset(tail, 0, end - used);
    mapping.flush(used, end - used);
}

void UserDefault::giveUpFile()
{
    mapping.reset();
    fileStream.close();
}

const std::string* UserDefault::find(const char* key)
{
    if (!key)
        return nullptr;
    init();
    const auto found = values.find(std::string_view(key));
    return found == values.end() ? nullptr : &found->second;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    const std::string* text = find(key);
    return text ? *text == "true" : defaultValue;
}

int32_t UserDefault::getIntegerForKey(const char* key, int32_t defaultValue)
{
    const std::string* text = find(key);
    if (!text)
        return defaultValue;
    const long value = std::strtol(text->c_str(), nullptr, 10);
    return int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

int64_t UserDefault::getLargeIntForKey(const char* key, int64_t defaultValue)
{
    const std::string* text = find(key);
    return text ? int64_t(std::strtoll(text->c_str(), nullptr, 10)) : defaultValue;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    return float(getDoubleForKey(key, double(defaultValue)));
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    const std::string* text = find(key);
    return text ? utils::atof(text->c_str()) : defaultValue;
}

std::string_view UserDefault::getStringForKey(const char* key, std::string_view defaultValue)
{
    const std::string* text = find(key);
    return text ? std::string_view(*text) : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    setStringForKey(key, value ? "true" : "false");
}

void UserDefault::setIntegerForKey(const char* key, int32_t value)
{
    if (key)
        setStringForKey(key, fmt::format("{}", value));
}

void UserDefault::setLargeIntForKey(const char* key, int64_t value)
{
    if (key)
        setStringForKey(key, fmt::format("{}", value));
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    setDoubleForKey(key, double(value));
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    if (key)
        setStringForKey(key, fmt::format("{}", value));
}

// The entry goes in before the count that makes it visible, each synced, so a crash between the
// two leaves the file as it was.
void UserDefault::setStringForKey(const char* key, std::string_view value)
{
    if (!key || !*key)
        return;
    init();
    values.insert_or_assign(std::string(key), std::string(value));
    if (mapping.empty())
        return;
    const std::string entry = encodeEntry(key, value);
    const size_t offset = kCountBytes + size_t(realSize);
    if (entry.size() + offset >= size_t(capacity) || entry.size() + offset > mapping.size()) {
        flush();
        return;
    }
    uint8_t* bytes = mapping.data();
    std::memcpy(bytes + offset, entry.data(), entry.size());
    mapping.flush(offset, entry.size());
    writeCount(bytes, uint32_t(readCount(bytes)) + 1);
    mapping.flush(0, kCountBytes);
    realSize += int32_t(entry.size());
}

void UserDefault::flush()
{
    if (mapping.empty())
        return;
    const std::string contents = buildContents();
    if (int64_t(contents.size()) > kMaxFileSize) {
        logWarn("{}[UserDefault] Settings outgrow {} bytes; '{}' keeps its last contents\n", kMaxFileSize, filePath);
        return;
    }
    if (size_t(capacity) < contents.size() && !grow(contents.size()))
        return;
    uint8_t* bytes = mapping.data();
    const size_t oldEnd = std::min(kCountBytes + size_t(realSize), mapping.size());
    std::memcpy(bytes, contents.data(), contents.size());
    // A deleted or replaced value must not linger behind the new end.
    if (oldEnd > contents.size())
        std::memset(bytes + contents.size(), 0, oldEnd - contents.size());
    realSize = int32_t(contents.size() - kCountBytes);
    mapping.flush(0, std::max(oldEnd, contents.size()));
}

// Space is reserved before the mapping grows, so a full disk is a failed write, not a SIGBUS.
bool UserDefault::grow(size_t contentsSize)
{
    int64_t grown = capacity;
    while (grown < int64_t(contentsSize))
        grown *= 2;
    const size_t mappedLength = std::max(size_t(grown), mapping.size());
    if (!platform::reserveFileSpace(fileStream.nativeHandle(), int64_t(mappedLength))) {
        logWarn("{}UserDefault::flush failed to truncate '{}'.\n", filePath);
        giveUpFile();
        return false;
    }
    mapping.reset();
    if (!mapping.map(fileStream.nativeHandle(), mappedLength)) {
        logWarn("{}[UserDefault] Cannot map '{}' again; settings stay in memory\n", filePath);
        giveUpFile();
        return false;
    }
    capacity = int32_t(grown);
    return true;
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (!key)
        return;
    init();
    if (values.erase(std::string_view(key)) > 0)
        flush();
}

void UserDefault::setEncryptEnabled(bool enabled, std::string_view key, std::string_view iv)
{
    encryptEnabled = enabled;
    if (!enabled)
        return;
    encryptKey = paddedTo16(key);
    encryptIv = paddedTo16(iv);
}

void UserDefault::crypt(uint8_t* bytes, size_t length, int direction)
{
    if (length == 0)
        return;
    // Before setEncryptEnabled the key and IV are empty; they count as zero bytes then.
    const std::string key = paddedTo16(encryptKey);
    const std::string iv = paddedTo16(encryptIv);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    const bool ok = context &&
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cfb128(), nullptr, reinterpret_cast<const uint8_t*>(key.data()),
            reinterpret_cast<const uint8_t*>(iv.data()), direction == 1 ? 1 : 0) == 1 &&
        EVP_CipherUpdate(context.get(), bytes, &written, bytes, int(length)) == 1;
    if (!ok)
        logError("{}[UserDefault] String encryption failed\n");
}

void UserDefault::appendString(std::string& out, std::string_view text)
{
    appendLength(out, uint32_t(text.size()));
    const size_t start = out.size();
    out.append(text);
    if (encryptEnabled)
        crypt(reinterpret_cast<uint8_t*>(out.data() + start), text.size(), 1);
}

std::string UserDefault::encodeEntry(std::string_view key, std::string_view value)
{
    std::string entry;
    appendString(entry, key);
    appendString(entry, value);
    return entry;
}

std::string UserDefault::buildContents()
{
    std::string contents;
    contents.reserve(128);
    contents.resize(kCountBytes);
    writeCount(reinterpret_cast<uint8_t*>(contents.data()), uint32_t(values.size()));
    for (const auto& [key, value] : values) {
        appendString(contents, key);
        appendString(contents, value);
    }
    return contents;
}

}
