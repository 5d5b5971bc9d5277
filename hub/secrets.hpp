// The class hub's secrets: class codes, link ids, teacher keys and resume tokens, all from
// libsodium's random source. The store never holds a key or a token, only its hash: a stolen
// database opens no class.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hub {

// libsodium could not start (one line). Only the drawing functions throw it: a draw without a
// random source must not hand out a predictable code.
class SecretsError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// Starts libsodium once for the process, from any thread. False, with `error` set to one line,
// when it cannot start; every later call gives the same answer.
bool secrets_ready(std::string& error);

// `symbols` symbols of kCodeAlphabet, each drawn uniformly. Throws SecretsError.
std::string draw_symbols(std::size_t symbols);

// How many codes a draw tries before it gives up: with 31^6 codes and at most a few thousand of
// them in use or kept, even ten taken in a row means something else is wrong.
constexpr int kMaxCodeDraws = 32;

// Answers whether a code (or a link id) may not be given: in use or still kept. It may have an
// effect, such as storing the link under the id when it is free; what it throws passes through.
using TakenFn = std::function<bool(std::string_view)>;

// A class code (kClassCodeSymbols symbols, normalised: no dash) that `taken` does not refuse, or
// nothing and `error` says that none was free after `attempts` draws. Throws SecretsError.
std::optional<std::string> draw_class_code(const TakenFn& taken, std::string& error,
                                           int attempts = kMaxCodeDraws);
// The same for the id of a short link (kLinkIdSymbols symbols).
std::optional<std::string> draw_link_id(const TakenFn& taken, std::string& error,
                                        int attempts = kMaxCodeDraws);

enum class SecretKind { teacher_key, resume_token };

// A secret as given once to its holder, and the hash the store keeps instead of it.
struct Secret {
    std::string text;  // base64url without padding: kTeacherKeyChars or kResumeTokenChars
    std::string hash;  // BLAKE2b-256 of `text`, 32 bytes, binary
};

// A new teacher key (32 random bytes) or resume token (16). Throws SecretsError.
Secret new_secret(SecretKind kind);

// The hash that the store keeps for a secret's text (kSecretHashBytes, binary). Throws
// SecretsError.
constexpr std::size_t kSecretHashBytes = 32;
std::string hash_secret(std::string_view text);

// Whether `text`, as a client sent it, is the secret whose hash is `stored_hash`. Whatever the
// text holds (empty, too long, bytes outside base64url, a NUL, another class's key), the answer
// is false with `error` set to one line, never an exception; the hashes are compared in constant
// time. A stored hash of the wrong size (a damaged row) is refused too.
bool verify_secret(SecretKind kind, std::string_view text, std::string_view stored_hash,
                   std::string& error);

}  // namespace hub
