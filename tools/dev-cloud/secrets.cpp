/*
 * Decides which bearer token and signing key the service uses. resolve_secrets settles the token,
 * then with_signing_key picks the key from the file, the environment or a random source, in that
 * order. Failure to read the file or make a key is returned as text, and no Secrets come back.
 */
#include "secrets.hpp"

#include <fcntl.h>

#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "base/read_whole.hpp"
#include "crypto.hpp"

namespace tavrelle::dev_cloud {

namespace {

std::optional<std::string> non_empty(const std::optional<std::string>& value)
{
    return value && !value->empty() ? value : std::nullopt;
}

std::string without_final_line_break(std::string text)
{
    // Removes one line break at most: "k\r\n" becomes "k", but "k\n\n" becomes "k\n". A lone final
    // "\r" stays, since it is looked at only after a "\n" was removed.
    if (text.ends_with('\n')) {
        text.pop_back();
        if (text.ends_with('\r')) {
            text.pop_back();
        }
    }
    return text;
}

// A key is a short secret; more than 64 KiB fails with EFBIG, so that a wrong path (a device
// without end, a huge file) cannot exhaust the service at startup.
constexpr std::size_t max_key_file_bytes = 64 * 1024;

std::expected<std::string, int> read_small_file(const std::filesystem::path& path)
{
    // O_NOCTTY keeps a path that names a terminal from becoming the process's controlling
    // terminal.
    auto fd = open_fd(path, O_RDONLY | O_NOCTTY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return read_all(fd->get(), max_key_file_bytes);
}

std::expected<std::string, std::string> read_key_file(const std::filesystem::path& path)
{
    auto text = read_small_file(path);
    if (!text) {
        return std::unexpected("cannot read signing key file " + path.string() + ": " +
                               os_error_text(text.error()));
    }
    std::string key = without_final_line_break(std::move(*text));
    // Tested after trimming, so a file holding just a line break counts as empty.
    if (key.empty()) {
        return std::unexpected("signing key file " + path.string() + " is empty");
    }
    return key;
}

std::expected<Secrets, std::string>
with_signing_key(Secrets secrets, const CloudOptions& options,
                 const std::optional<std::string>& env_signing_key)
{
    // A key file wins over the environment, and if it cannot be read the error stands; there is no
    // fallback to the environment key.
    if (auto given = non_empty(env_signing_key); given && !options.signing_key_file) {
        secrets.signing_key = std::move(*given);
        return secrets;
    }
    secrets.signing_key_generated = !options.signing_key_file;
    auto key =
        options.signing_key_file ? read_key_file(*options.signing_key_file) : random_key_hex();
    if (!key) {
        return std::unexpected(key.error());
    }
    secrets.signing_key = std::move(*key);
    return secrets;
}

} // namespace

std::expected<Secrets, std::string>
resolve_secrets(const CloudOptions& options, const std::optional<std::string>& env_token,
                const std::optional<std::string>& env_signing_key)
{
    Secrets secrets;
    // The option needs no empty check here, because set_token already refuses an empty token.
    secrets.token = options.token ? options.token : non_empty(env_token);
    return with_signing_key(std::move(secrets), options, env_signing_key);
}

} // namespace tavrelle::dev_cloud
