#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Where the broker password or the web token lives: the desktop's keyring, never a file of
// ours. Tests put a double here.
class SecretStore {
  public:
    struct Read {
        std::optional<std::string> secret;  // none: nothing stored (or no keyring)
        std::string error;  // why the keyring could not be asked, in the user's words
    };
    virtual ~SecretStore() = default;
    virtual Read read(const std::string& key) = 0;
    // The failure in the user's words; nothing when stored. An empty secret removes the entry.
    virtual std::optional<std::string> write(const std::string& key, const std::string& secret) = 0;
};

// The desktop keyring through QtKeychain (the Secret Service over D-Bus on Linux, the
// Credential Manager on Windows). Without a keyring nothing is stored: there is no fallback to
// a plain file. Each call waits for the keyring's answer with a local event loop.
class KeyringSecrets final : public SecretStore {
  public:
    Read read(const std::string& key) override;
    std::optional<std::string> write(const std::string& key, const std::string& secret) override;
};

// The keyring entry of a target's secret: the address without its user part, and the user.
std::string secret_key(const std::string& address, const std::string& user);

// Set, this environment variable gives the secret instead of the keyring, for runs without a
// desktop session (scripts, CI). It is read, never written.
inline constexpr const char* SECRET_ENVIRONMENT_VARIABLE = "QUORVEL_SEND_SECRET";
std::optional<std::string> secret_from_environment();

}  // namespace quorvel
