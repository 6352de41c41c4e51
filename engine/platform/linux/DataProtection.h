#pragma once

// Per-user protection of secrets kept in settings (the session token): AES-256-GCM under a random
// key that lives in a file only the user can read, outside the settings file, so a copied settings
// file alone does not give the secret away.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ax::platform {

class DataProtection {
public:
    // Marks protected values; anything without it is a plain value written before protection existed.
    static constexpr std::string_view kVersionPrefix = "dp1:";

    // $XDG_CONFIG_HOME (else $HOME/.config) / <executable stem> / "protection.key"; empty when neither is known.
    static std::string defaultKeyPath();
    static bool isProtected(std::string_view stored);

    explicit DataProtection(std::string keyPath = defaultKeyPath());
    DataProtection(const DataProtection&) = delete;
    DataProtection& operator=(const DataProtection&) = delete;
    ~DataProtection();

    // Prefix + base64 of nonce, ciphertext and tag, with a fresh nonce per call; nullopt without a key.
    std::optional<std::string> protect(std::string_view plain);
    // The secret of a protected value, or a plain value as it is; nullopt when a protected value
    // does not decrypt (other key, damaged text).
    std::optional<std::string> unprotect(std::string_view stored);

private:
    static constexpr size_t kKeyBytes = 32;

    enum class KeyFile { Read, Missing, Malformed, Unreadable };

    bool ensureKey();
    KeyFile readKey();
    bool createKeyLocked();
    bool createKey(bool replacing);

    std::string keyPath;
    std::array<unsigned char, kKeyBytes> key{};
    bool keyReady = false;
};

}
