/*
 * Turns short secrets into printable text and back, using one 32-byte key that is loaded on first
 * use. protect and unprotect both go through ensureKey, which reads the key file and moves on to
 * createKeyLocked and createKey only when that file is missing or has the wrong length. Sealed
 * data is nonce, ciphertext and tag in that order, base64-encoded behind the version prefix, and
 * both directions depend on this layout. Once keyReady is set, the object does not look at the
 * file again.
 */
#include "platform/linux/DataProtection.h"

#include "base/Log.h"
#include "platform/linux/LinuxFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ax::platform {

namespace {

// The nonce length GCM uses by default in OpenSSL, so no call has to set it.
constexpr size_t kNonceBytes = 12;
// Together with the nonce this makes 28 bytes of overhead, so shorter sealed data cannot be
// genuine.
constexpr size_t kTagBytes = 16;
constexpr std::string_view kKeyFileName = "protection.key";
// Secrets kept in settings are short; anything longer is not one of ours.
constexpr size_t kMaxStoredBytes = 64 * 1024;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried instead.
std::string configurationHome()
{
    const auto xdg = environmentVariable("XDG_CONFIG_HOME");
    if (xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg;
    const auto home = environmentVariable("HOME");
    if (home && !home->empty())
        return *home + "/.config";
    return {};
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

std::string encodeBase64(const std::string& bytes)
{
    // Every started group of three bytes gives four characters, and EVP_EncodeBlock adds a closing
    // zero: 28 bytes need 4 * 10 + 1 = 41. The returned length leaves that zero out, so the resize
    // drops it.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    text.resize(size_t(length));
    return text;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    // Passing this test means at least four characters, which the look at the last two below
    // relies on.
    if (text.empty() || text.size() % 4 != 0 || text.size() > kMaxStoredBytes)
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0)
        return std::nullopt;
    // The decoder counts the bytes that padding stands for; drop them.
    const size_t padding = size_t(text.back() == '=') + size_t(text[text.size() - 2] == '=');
    // For 28 bytes the text has 40 characters ending in "==": the decoder reports 30, and taking
    // off 2 gives 28 again.
    bytes.resize(size_t(length) - padding);
    return bytes;
}

// A short write counts as a failure. The fsync comes before createKey gives the file its final
// name, or a crash could leave that name on an incomplete key.
bool writeWholeFile(int fd, const unsigned char* bytes, size_t size)
{
    return writeFile(fd, bytes, size) == int64_t(size) && fsync(fd) == 0;
}

}

std::string DataProtection::defaultKeyPath()
{
    const std::string home = configurationHome();
    const std::string stem = executableStem();
    if (home.empty() || stem.empty())
        return {};
    return home + "/" + stem + "/" + std::string(kKeyFileName);
}

bool DataProtection::isProtected(std::string_view stored)
{
    // substr stops at the end of the text, so a value shorter than the prefix simply compares
    // unequal.
    return stored.substr(0, kVersionPrefix.size()) == kVersionPrefix;
}

DataProtection::DataProtection(std::string keyPath) : keyPath(std::move(keyPath)) {}

DataProtection::~DataProtection()
{
    // An ordinary fill of memory about to go away may be optimised out; this call is not.
    OPENSSL_cleanse(key.data(), key.size());
}

std::optional<std::string> DataProtection::protect(std::string_view plain)
{
    if (!ensureKey() || plain.size() > kMaxStoredBytes)
        return std::nullopt;
    // GCM ciphertext is as long as its input, so a 32-byte secret takes 12 + 32 + 16 = 60 bytes,
    // or 80 base64 characters.
    std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    auto* cipherText = nonce + kNonceBytes;
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: the nonce must be filled before the init reads it, and the tag exists
    // only after the final step. Reusing a nonce under the same key would break GCM.
    const bool ok = context && RAND_bytes(nonce, int(kNonceBytes)) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), cipherText + plain.size()) == 1;
    if (!ok) {
        logError("{}[DataProtection] Encryption failed\n");
        return std::nullopt;
    }
    return std::string(kVersionPrefix) + encodeBase64(sealed);
}

std::optional<std::string> DataProtection::unprotect(std::string_view stored)
{
    // Plain values return before the key is asked for, so reading them never creates a key file.
    if (!isProtected(stored))
        return std::string(stored);
    const auto sealed = decodeBase64(stored.substr(kVersionPrefix.size()));
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes) {
        logWarn("{}[DataProtection] Protected value is malformed\n");
        return std::nullopt;
    }
    if (!ensureKey())
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
    const auto* cipherText = nonce + kNonceBytes;
    // Cannot wrap, since the size was checked to be at least 28.
    const size_t plainSize = sealed->size() - kNonceBytes - kTagBytes;
    std::string plain(plainSize, '\0');
    auto* plainBytes = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // EVP_DecryptUpdate writes output before anything is verified. Only EVP_DecryptFinal_ex
    // compares the tag, so the tag is set before it, and plain must not be used unless the whole
    // chain holds.
    const bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), plainBytes, &length, cipherText, int(plainSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes),
            const_cast<unsigned char*>(cipherText + plainSize)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plainBytes + length, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        logWarn("{}[DataProtection] Protected value does not decrypt under this user's key\n");
        return std::nullopt;
    }
    return plain;
}

// Only success is remembered; after a failure the next call tries again.
bool DataProtection::ensureKey()
{
    if (keyReady)
        return true;
    if (keyPath.empty()) {
        logError("{}[DataProtection] No configuration folder for the key file\n");
        return false;
    }
    const KeyFile found = readKey();
    keyReady = found == KeyFile::Read || (found != KeyFile::Unreadable && createKeyLocked());
    if (!keyReady)
        logError("{}[DataProtection] Key file '{}' cannot be read or created\n", keyPath);
    return keyReady;
}

// Only a missing file or a regular file of the wrong length is replaced: any other failure may hide
// the key every stored secret needs.
DataProtection::KeyFile DataProtection::readKey()
{
    // A symbolic link at the key's name makes open fail with ELOOP, which counts as Unreadable, so
    // the link is not replaced.
    const int fd = open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? KeyFile::Missing : KeyFile::Unreadable;
    struct stat info {};
    KeyFile result = KeyFile::Unreadable;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size != off_t(kKeyBytes))
            result = KeyFile::Malformed;
        else if (readFile(fd, key.data(), key.size()) == int64_t(kKeyBytes))
            result = KeyFile::Read;
    }
    // 077 selects the group and other bits: mode 0644 leaves 044 and is narrowed to 0600.
    if (result == KeyFile::Read && (info.st_mode & 077) != 0)
        fchmod(fd, S_IRUSR | S_IWUSR);
    close(fd);
    return result;
}

// Clients starting together take turns here, so the second finds the first one's key.
bool DataProtection::createKeyLocked()
{
    if (!makeDirectories(folderOf(keyPath), 0700))
        return false;
    // The lock has its own file because a rename replaces the key file, and a lock on that would
    // stay with the old one.
    const std::string lockPath = keyPath + ".lock";
    const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return false;
    int locked = 0;
    do {
        locked = flock(lockFd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    bool ok = false;
    if (locked == 0) {
        switch (readKey()) {
        case KeyFile::Read: ok = true; break;
        case KeyFile::Missing: ok = createKey(false); break;
        case KeyFile::Malformed: ok = createKey(true); break;
        case KeyFile::Unreadable: break;
        }
    }
    // Closing the descriptor releases the lock. The lock file stays, since removing it could let
    // two clients hold locks on different files of the same name.
    close(lockFd);
    return ok;
}

// Writes the key under a temporary name first and links or renames it into place, so nobody reads
// a half-written file.
bool DataProtection::createKey(bool replacing)
{
    std::array<unsigned char, kKeyBytes> fresh{};
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1)
        return false;
    // mkostemp replaces the X characters and creates the file with mode 0600. It lies in the key's
    // folder because neither link nor rename works across file systems.
    std::string temporaryPath = keyPath + ".XXXXXX";
    const int fd = mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeWholeFile(fd, fresh.data(), fresh.size());
    ok = close(fd) == 0 && ok;
    if (ok && replacing) {
        logWarn("{}[DataProtection] Key file '{}' is damaged; replacing it\n", keyPath);
        ok = rename(temporaryPath.c_str(), keyPath.c_str()) == 0;
    } else if (ok) {
        // Unlike rename, link refuses a name that exists, so a key that appeared meanwhile
        // survives and is read instead.
        ok = link(temporaryPath.c_str(), keyPath.c_str()) == 0;
        if (!ok && errno == EEXIST) {
            unlink(temporaryPath.c_str());
            OPENSSL_cleanse(fresh.data(), fresh.size());
            return readKey() == KeyFile::Read;
        }
    }
    // After link this removes the spare name, after a failure the leftover file; after a
    // successful rename there is nothing left to remove.
    unlink(temporaryPath.c_str());
    if (ok)
        key = fresh;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    return ok;
}

}
