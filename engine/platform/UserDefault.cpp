/*
 * Keeps settings as strings in a map and mirrors them in a file: a four-byte count, then key and
 * value strings, each behind its length, then zeros as spare room. The first access runs init,
 * which opens, locks and loads the file. A set appends one entry through the memory mapping and
 * raises the count; where that is impossible, and for deletes and flush, the whole file is
 * replaced. A changed key can therefore stand in the file twice, and the later entry wins on
 * loading. A closed fileStream means that changes stay in memory.
 */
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
// Four bytes carry 28 bits of a 32-bit length and the fifth carries the last four.
constexpr size_t kMaxLengthBytes = 5;
constexpr const char* kOutOfRange = "ibstream_view::consume out of range!";
constexpr const char* kBadLength = "Format_Bad7BitInt32";

UserDefault* sharedUserDefault = nullptr;

// The most significant byte comes first: 0, 0, 1, 2 gives 258. A first byte of 0x80 or more gives
// a negative count, which parse reports as damage.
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

// Writes the low seven bits first and sets the top bit while more follow: 300 becomes 0xAC 0x02.
// Zero still takes one byte.
void appendLength(std::string& out, uint32_t length)
{
    while (length >= 0x80) {
        out += char(uint8_t(length) | 0x80);
        length >>= 7;
    }
    out += char(length);
}

// Cuts longer text and fills shorter text with zero bytes, since the cipher reads exactly 16 bytes
// of key and IV whatever the caller supplied.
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
        // Compares with the bytes left instead of adding to position, so a huge length cannot wrap
        // around. The subtraction holds because position never passes size.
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
            // The fifth byte lands at bit 28, so a value above 15 would need more than 32 bits or
            // announce a sixth byte.
            if (index == kMaxLengthBytes - 1 && byte > 15) {
                error = kBadLength;
                return false;
            }
            // For 0xAC 0x02 this adds 44 and then 2 shifted by 7, which is 256, giving 300.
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

// The next getInstance makes a new object that loads the file again, so pointers and string views
// from the old one must not be kept.
void UserDefault::destroyInstance()
{
    delete sharedUserDefault;
    sharedUserDefault = nullptr;
}

UserDefault::UserDefault()
{
    // Keeps at least two buckets per entry, trading memory for shorter lookups.
    values.max_load_factor(0.5f);
}

UserDefault::~UserDefault()
{
    // The lock goes last, so another client cannot take over the store while this one still has it
    // mapped or open.
    mapping.reset();
    fileStream.close();
    lockStream.close();
}

// A missing file service or a failed open leaves initialized false, so the next access tries
// again. A lock held elsewhere or an oversized file settles the matter for this object's lifetime.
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
    if (!lockStorage()) {
        loadUnowned();
        return;
    }
    if (fileStream.size() > kMaxFileSize) {
        logWarn("{}[UserDefault] '{}' is larger than {} bytes; settings stay in memory\n", filePath, kMaxFileSize);
        fileStream.close();
        initialized = true;
        return;
    }
    // Runs only with the lock held, since a temporary found earlier could belong to another client
    // in the middle of its rewrite.
    platform::removeStaleTemporaries(filePath);
    loadOwned();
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

// The lock lives in a file of its own: replacing the settings file must not drop it.
bool UserDefault::lockStorage()
{
    const std::string lockPath = filePath + ".lock";
    FileStream opened;
    if (!opened.open(lockPath, FileStream::UPDATE)) {
        logWarn("{}[UserDefault] Cannot open '{}'; settings changes stay in memory\n", lockPath);
        return false;
    }
    platform::restrictToOwner(opened.nativeHandle());
    if (!platform::tryLockExclusive(opened.nativeHandle())) {
        logWarn("{}[UserDefault] '{}' is in use by another client; settings changes stay in memory\n", filePath);
        return false;
    }
    // The lock is tied to this open handle, so the stream moves into a member; closing it on
    // return would give the lock up.
    lockStream = std::move(opened);
    return true;
}

std::string UserDefault::readStorage()
{
    const int64_t size = std::clamp<int64_t>(fileStream.size(), 0, kMaxFileSize);
    std::string contents(size_t(size), '\0');
    fileStream.seek(0, 0);
    const int got = fileStream.read(contents.data(), uint32_t(contents.size()));
    // A short read keeps the bytes that arrived, and a failed one gives empty contents.
    contents.resize(size_t(std::max(got, 0)));
    return contents;
}

// Another client owns the file: read what it holds, never write it.
void UserDefault::loadUnowned()
{
    const std::string contents = readStorage();
    parse(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
    // The closed stream is what makes later sets and deletes leave the other client's file alone.
    fileStream.close();
    initialized = true;
}

// The order matters: the entries are parsed before the file grows, the space is reserved before it
// is mapped, and a rewrite comes last because it writes what parse put into values.
void UserDefault::loadOwned()
{
    const std::string contents = readStorage();
    fileLength = contents.size();
    const LoadResult loaded = parse(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
    // Counts the entry bytes without the leading count: entries ending at offset 54 give 50.
    realSize = int32_t(loaded.entriesEnd - kCountBytes);
    // On failure initialized stays false, so the next access loads again from the start.
    if (!extendTo(std::max(fileLength, size_t(capacity)))) {
        logWarn("{}UserDefault::init failed to truncate '{}'.\n", filePath);
        fileStream.close();
        return;
    }
    initialized = true;
    if (!mapStorage(mapping, fileStream.nativeHandle(), fileLength))
        logWarn("{}[UserDefault] Cannot map '{}'; every change rewrites the whole file\n", filePath);
    if (loaded.damaged) {
        logWarn("{}[UserDefault] '{}' is damaged; keeping {} entries and rewriting it\n", filePath, values.size());
        rewrite();
        return;
    }
    // Uses the contents as read before the extension, because the added space is already zero.
    clearStaleTail(contents, loaded.entriesEnd);
}

bool UserDefault::mapStorage(platform::MemoryMap& map, int fd, size_t length)
{
    return map.map(fd, length);
}

// Zeros appended in place leave the entries where they are, so a crash here loses nothing; the
// space is reserved so that appends through the mapping cannot hit a full disk (SIGBUS).
bool UserDefault::extendTo(size_t length)
{
    if (length <= fileLength)
        return true;
    if (!platform::reserveFileSpace(fileStream.nativeHandle(), int64_t(length)))
        return false;
    fileLength = length;
    return true;
}

// Adds the entries to values and returns where the last whole one ends. An empty file is a new
// store, not damage, while one to three bytes cannot hold the count and are damage.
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
            // Decrypting in place works because the cipher keeps the length, and each string was
            // encrypted on its own.
            crypt(reinterpret_cast<uint8_t*>(key.data()), key.size(), 0);
            crypt(reinterpret_cast<uint8_t*>(value.data()), value.size(), 0);
        }
        if (!key.empty())
            values.insert_or_assign(std::move(key), std::move(value));
        // Moves on only after both strings were read, so a key whose value is cut off is left out
        // and its bytes belong to the tail.
        result.entriesEnd = reader.offset();
    }
    // A negative count skips the loop entirely, so it needs a test of its own.
    if (count < 0) {
        logWarn("{}[UserDefault] {}\n", kOutOfRange);
        result.damaged = true;
    }
    return result;
}

// Bytes behind the entries may still hold values an older writer replaced or deleted.
void UserDefault::clearStaleTail(std::string_view contents, size_t entriesEnd)
{
    if (entriesEnd >= contents.size() || contents.find_first_not_of('\0', entriesEnd) == std::string_view::npos)
        return;
    if (mapping.empty()) {
        rewrite();
        return;
    }
    // The mapping covers at least the contents that were read, because loadOwned extends the file
    // but does not shorten it.
    std::memset(mapping.data() + entriesEnd, 0, contents.size() - entriesEnd);
    mapping.flush(entriesEnd, contents.size() - entriesEnd);
}

// Leaves values usable in memory and keeps the lock; setters and rewrite see the closed stream and
// stop before touching the disk.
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
    // Any stored text other than exactly "true" is false, including "1"; the default serves only
    // for a missing key.
    return text ? *text == "true" : defaultValue;
}

int32_t UserDefault::getIntegerForKey(const char* key, int32_t defaultValue)
{
    const std::string* text = find(key);
    if (!text)
        return defaultValue;
    // Text without leading digits gives 0 rather than the default, and "12abc" gives 12. Larger
    // numbers are clamped: 3000000000 becomes 2147483647.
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

// The view points into values or at the caller's default, so copy it before the key is set or
// deleted.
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
    // This test just saves the formatting, as setStringForKey refuses a null key itself.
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
    // Widening keeps the float's exact value, so 0.1f is stored as 0.10000000149011612.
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
    // Memory comes first, so getters return the new value even when the file cannot be written.
    values.insert_or_assign(std::string(key), std::string(value));
    if (!fileStream.isOpen())
        return;
    const std::string entry = encodeEntry(key, value);
    // The first free byte behind the entries: with 50 entry bytes the new one starts at 54.
    const size_t offset = kCountBytes + size_t(realSize);
    // Appending needs a mapping and an entry that ends below both the capacity and, at most, at
    // the mapping's end; writing beyond it would crash. The rewrite already includes this change
    // through values.
    if (mapping.empty() || entry.size() + offset >= size_t(capacity) || entry.size() + offset > mapping.size()) {
        rewrite();
        return;
    }
    uint8_t* bytes = mapping.data();
    std::memcpy(bytes + offset, entry.data(), entry.size());
    mapping.flush(offset, entry.size());
    // Raises the file's own count rather than using values.size(), because changed keys add
    // entries: one key appended three times counts as three in the file and one in the map.
    writeCount(bytes, uint32_t(readCount(bytes)) + 1);
    mapping.flush(0, kCountBytes);
    realSize += int32_t(entry.size());
}

// Writes even when nothing changed, which also removes replaced entries. Before the store is
// loaded no file is open and this does nothing.
void UserDefault::flush()
{
    rewrite();
}

// The new contents go to a file beside the store that then replaces it, so a crash at any moment
// leaves one whole version. The file never shrinks: it would only grow again.
bool UserDefault::rewrite()
{
    if (!fileStream.isOpen())
        return false;
    std::string contents = buildContents();
    if (int64_t(contents.size()) > kMaxFileSize) {
        logWarn("{}[UserDefault] Settings outgrow {} bytes; '{}' keeps its last contents\n", kMaxFileSize, filePath);
        return false;
    }
    // Doubles until the contents fit: 5000 bytes raise a capacity of 4096 to 8192.
    while (size_t(capacity) < contents.size())
        capacity *= 2;
    // Taken before the padding, since realSize must end at the last entry and not at the zeros
    // behind it.
    const size_t used = contents.size();
    contents.resize(std::max(fileLength, size_t(capacity)), '\0');
    if (!platform::writeFileAtomically(filePath, contents.data(), contents.size())) {
        logWarn("{}[UserDefault] Cannot replace '{}'; settings stay in memory\n", filePath);
        giveUpFile();
        return false;
    }
    fileLength = contents.size();
    realSize = int32_t(used - kCountBytes);
    return reopenStorage();
}

// The old stream and mapping still refer to the file that was replaced, so appends through them
// would be lost. If mapping fails here, it stays empty and the next set rewrites the file.
bool UserDefault::reopenStorage()
{
    mapping.reset();
    FileStream opened;
    if (!opened.open(filePath, FileStream::UPDATE)) {
        logWarn("{}[UserDefault] Cannot open '{}' again; settings stay in memory\n", filePath);
        giveUpFile();
        return false;
    }
    fileStream = std::move(opened);
    mapStorage(mapping, fileStream.nativeHandle(), fileLength);
    return true;
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (!key)
        return;
    init();
    // An append cannot express a removal, so the file is replaced, but only if the key existed.
    if (values.erase(std::string_view(key)) > 0)
        flush();
}

// Call this before the first get or set: loading decrypts with the settings then in force and is
// not repeated. Entries already in the file keep their form until a rewrite.
void UserDefault::setEncryptEnabled(bool enabled, std::string_view key, std::string_view iv)
{
    encryptEnabled = enabled;
    if (!enabled)
        return;
    encryptKey = paddedTo16(key);
    encryptIv = paddedTo16(iv);
}

// Direction 1 encrypts and any other value decrypts. CFB output is as long as its input, so the
// bytes are changed in place and the stored lengths stay right. Each call starts from the IV, so
// strings can be read independently.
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
    // Marks where the text begins, so the length before it stays readable; encrypting the copy in
    // out leaves the caller's text alone.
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
    // Makes room for the count, which is written over these bytes. It equals the number of map
    // entries, as each key is written once here.
    contents.resize(kCountBytes);
    writeCount(reinterpret_cast<uint8_t*>(contents.data()), uint32_t(values.size()));
    for (const auto& [key, value] : values) {
        appendString(contents, key);
        appendString(contents, value);
    }
    return contents;
}

}
