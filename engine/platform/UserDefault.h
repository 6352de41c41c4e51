#pragma once

// The user's settings: string keys and values kept in "UserDefault.bin" in the writable folder,
// which is mapped into memory. New values are appended in place when they fit; otherwise, on
// deletion and on flush the whole file is replaced by a new one written beside it, so a crash
// leaves either the old or the new contents. Where the file cannot be mapped, every change is such
// a replacement. The client that holds "UserDefault.bin.lock" owns the file. Main thread only.
//
// File: a big-endian signed 32-bit entry count, then that many (key, value) pairs, each string a
// LEB128 byte length followed by its bytes; later entries for a key replace earlier ones.

#include "platform/FileStream.h"
#include "platform/linux/MemoryMap.h"

#include "base/HashLookup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax {

class UserDefault {
public:
    static UserDefault* getInstance();
    static void destroyInstance();

    // Most code uses the instance; a second store over the same file (another running client)
    // cannot lock it and works in memory.
    UserDefault();
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    virtual bool getBoolForKey(const char* key, bool defaultValue = false);
    virtual int32_t getIntegerForKey(const char* key, int32_t defaultValue = 0);
    virtual int64_t getLargeIntForKey(const char* key, int64_t defaultValue = 0);
    virtual float getFloatForKey(const char* key, float defaultValue = 0.0f);
    virtual double getDoubleForKey(const char* key, double defaultValue = 0.0);
    // The view stays valid until the next change to the store; callers copy it.
    virtual std::string_view getStringForKey(const char* key, std::string_view defaultValue);
    std::string_view getStringForKey(const char* key) { return getStringForKey(key, {}); }

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int32_t value);
    virtual void setLargeIntForKey(const char* key, int64_t value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, std::string_view value);

    virtual void flush();
    virtual void deleteValueForKey(const char* key);

    // AES-128-CFB under one fixed IV for every string: kept for files written that way, never
    // fit for secrets (use platform::DataProtection for those).
    virtual void setEncryptEnabled(bool enabled, std::string_view key, std::string_view iv);
    virtual void crypt(uint8_t* bytes, size_t length, int direction);

    virtual ~UserDefault();

    // Files above this are refused at load and never written.
    static constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;
    static constexpr int32_t kInitialCapacity = 4096;

protected:
    // Where a test stands in a file system without writable shared mappings.
    virtual bool mapStorage(platform::MemoryMap& map, int fd, size_t length);

private:
    struct LoadResult {
        size_t entriesEnd = 4;
        bool damaged = false;
    };

    void init();
    bool openStorage();
    bool lockStorage();
    void loadUnowned();
    void loadOwned();
    std::string readStorage();
    LoadResult parse(const uint8_t* bytes, size_t size);
    bool extendTo(size_t length);
    void clearStaleTail(std::string_view contents, size_t entriesEnd);
    bool rewrite();
    bool reopenStorage();
    void giveUpFile();
    std::string encodeEntry(std::string_view key, std::string_view value);
    void appendString(std::string& out, std::string_view text);
    std::string buildContents();
    const std::string* find(const char* key);

    hlookup::string_map<std::string> values;
    std::string filePath;
    FileStream fileStream; // open while this store owns the file and may write it
    FileStream lockStream;
    platform::MemoryMap mapping;
    size_t fileLength = 0;
    int32_t capacity = kInitialCapacity;
    int32_t realSize = 0;
    bool initialized = false;
    bool encryptEnabled = false;
    std::string encryptKey;
    std::string encryptIv;
};

}
