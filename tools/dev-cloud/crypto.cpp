/*
 * Wraps OpenSSL for signing, key generation and the comparison of secrets. `hex` writes both
 * signatures and generated keys as text, while `sha256` serves only `same_secret`.
 */
#include "crypto.hpp"

#include <array>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace tavrelle::dev_cloud {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high four bits come first and zeros are kept, so byte 0x0c becomes `0c`.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

const unsigned char* bytes_of(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(std::string_view text)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    ::SHA256(bytes_of(text), text.size(), digest.data());
    return digest;
}

} // namespace

std::string hmac_sha256_hex(std::string_view key, std::string_view message)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int size = 0;
    ::HMAC(::EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(message),
           message.size(), mac.data(), &size);
    // `mac` has room for OpenSSL's largest digest; `size` is the 32 bytes that SHA-256 fills,
    // which keeps the unused rest out of the text.
    return hex(mac.data(), size);
}

std::expected<std::string, std::string> random_key_hex()
{
    std::array<unsigned char, 32> key{};
    // Any result but 1 means that the buffer can't be relied on to hold random bytes, so no key is
    // made from it.
    if (::RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return std::unexpected(std::string("the secure random source failed"));
    }
    return hex(key.data(), key.size());
}

bool same_secret(std::string_view a, std::string_view b)
{
    // Comparing fixed-size digests keeps the length of the expected secret out of the timing too.
    const auto left = sha256(a);
    const auto right = sha256(b);
    // An ordinary comparison may stop at the first difference; this one reads all the bytes, and
    // needs the equal lengths that the digests provide.
    return ::CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

} // namespace tavrelle::dev_cloud
