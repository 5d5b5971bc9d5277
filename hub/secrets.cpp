#include "secrets.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "limits.hpp"

namespace hub {

namespace {

constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr std::size_t kTeacherKeyBytes = 32;
constexpr std::size_t kResumeTokenBytes = 16;
// sodium_base64_ENCODED_LEN counts the terminating NUL.
static_assert(sodium_base64_ENCODED_LEN(kTeacherKeyBytes, kBase64) - 1 == kTeacherKeyChars);
static_assert(sodium_base64_ENCODED_LEN(kResumeTokenBytes, kBase64) - 1 == kResumeTokenChars);
static_assert(kSecretHashBytes == crypto_generichash_BYTES);
static_assert(kCodeAlphabet.size() == 31);

struct Kind {
    std::size_t bytes;
    std::size_t chars;
    const char* name;
    const char* mismatch;
};

Kind kind_of(SecretKind kind) {
    if (kind == SecretKind::teacher_key) {
        return {kTeacherKeyBytes, kTeacherKeyChars, "teacher key", "the teacher key is not this class's"};
    }
    return {kResumeTokenBytes, kResumeTokenChars, "resume token",
            "the resume token is not this session's"};
}

void require_ready() {
    std::string error;
    if (!secrets_ready(error)) throw SecretsError(error);
}

// Only after secrets_ready. crypto_generichash fails only on sizes out of its range, and ours
// are fixed.
std::array<unsigned char, kSecretHashBytes> hash_of(std::string_view text) {
    std::array<unsigned char, kSecretHashBytes> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return out;
}

bool base64url_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

std::optional<std::string> draw_untaken(std::size_t symbols, const char* what, const TakenFn& taken,
                                        std::string& error, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        std::string code = draw_symbols(symbols);
        if (!taken(code)) return code;
    }
    error = "no free " + std::string(what) + " after " + std::to_string(attempts) + " draws";
    return std::nullopt;
}

}  // namespace

bool secrets_ready(std::string& error) {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready) error = "the random source (libsodium) could not start";
    return ready;
}

std::string draw_symbols(std::size_t symbols) {
    require_ready();
    std::string code(symbols, '\0');
    // randombytes_uniform rejects the draws that would favour some symbols, unlike a remainder.
    for (char& c : code) {
        c = kCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kCodeAlphabet.size()))];
    }
    return code;
}

std::optional<std::string> draw_class_code(const TakenFn& taken, std::string& error, int attempts) {
    return draw_untaken(kClassCodeSymbols, "class code", taken, error, attempts);
}

std::optional<std::string> draw_link_id(const TakenFn& taken, std::string& error, int attempts) {
    return draw_untaken(kLinkIdSymbols, "link id", taken, error, attempts);
}

Secret new_secret(SecretKind kind) {
    require_ready();
    const Kind k = kind_of(kind);
    std::array<unsigned char, kTeacherKeyBytes> bytes{};
    randombytes_buf(bytes.data(), k.bytes);
    std::array<char, sodium_base64_ENCODED_LEN(kTeacherKeyBytes, kBase64)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), k.bytes, kBase64);
    sodium_memzero(bytes.data(), bytes.size());
    Secret s;
    s.text.assign(text.data(), k.chars);
    sodium_memzero(text.data(), text.size());
    s.hash = hash_secret(s.text);
    return s;
}

std::string hash_secret(std::string_view text) {
    require_ready();
    const auto h = hash_of(text);
    return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

bool verify_secret(SecretKind kind, std::string_view text, std::string_view stored_hash,
                   std::string& error) {
    if (!secrets_ready(error)) return false;
    const Kind k = kind_of(kind);
    // The form is checked before anything is hashed: the answer names the fault, never the
    // secret, and a text of any length costs no more than a key's.
    bool well_formed = text.size() == k.chars;
    for (std::size_t i = 0; well_formed && i < text.size(); ++i) {
        well_formed = base64url_char(text[i]);
    }
    if (well_formed) {
        // Only the canonical text of its bytes: a last symbol with stray low bits is refused,
        // so one secret has one text.
        std::array<unsigned char, kTeacherKeyBytes> bytes{};
        std::size_t decoded = 0;
        const char* end = nullptr;
        well_formed = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(),
                                        nullptr, &decoded, &end, kBase64) == 0 &&
                      end == text.data() + text.size() && decoded == k.bytes;
        sodium_memzero(bytes.data(), bytes.size());
    }
    if (!well_formed) {
        error = "the " + std::string(k.name) + " is not one the hub gives (" +
                std::to_string(k.chars) + " symbols of A-Z, a-z, 0-9, - and _)";
        return false;
    }
    if (stored_hash.size() != kSecretHashBytes) {
        error = "the stored hash of the " + std::string(k.name) + " is damaged";
        return false;
    }
    const auto h = hash_of(text);
    if (sodium_memcmp(h.data(), stored_hash.data(), h.size()) != 0) {
        error = k.mismatch;
        return false;
    }
    return true;
}

}  // namespace hub
