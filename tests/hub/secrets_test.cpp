// The hub's secrets: codes drawn evenly from their alphabet, draws that step around taken codes,
// and keys that verify only themselves, whatever a hostile client sends instead.
#include "secrets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "limits.hpp"

namespace hub {
namespace {

TEST(SecretsTest, StartsOnce) {
    std::string error;
    ASSERT_TRUE(secrets_ready(error)) << error;
    EXPECT_TRUE(secrets_ready(error)) << error;
    EXPECT_TRUE(error.empty());
}

TEST(SecretsTest, CodesAndLinkIdsAreOfTheirAlphabetAndLength) {
    std::string error;
    for (int i = 0; i < 200; ++i) {
        const auto code = draw_class_code([](std::string_view) { return false; }, error);
        ASSERT_TRUE(code) << error;
        EXPECT_EQ(code->size(), kClassCodeSymbols);
        EXPECT_EQ(code->find_first_not_of(kCodeAlphabet), std::string::npos) << *code;
        const auto link = draw_link_id([](std::string_view) { return false; }, error);
        ASSERT_TRUE(link) << error;
        EXPECT_EQ(link->size(), kLinkIdSymbols);
        EXPECT_EQ(link->find_first_not_of(kCodeAlphabet), std::string::npos) << *link;
    }
}

// Counts of 31 symbols over 62,000 draws against the uniform 2,000 each. Pearson's statistic has
// 30 degrees of freedom; a fair source passes 110 with probability 1 - 5e-11, so the test does
// not flake. A remainder of a random byte (byte % 31, eight symbols at 9/256 instead of 8/256)
// scores about 200, and anything cruder far more.
TEST(SecretsTest, SymbolsAreNotObviouslyBiased) {
    constexpr std::size_t kN = kCodeAlphabet.size();
    constexpr std::size_t kDraws = kN * 2000;
    const std::string symbols = draw_symbols(kDraws);
    ASSERT_EQ(symbols.size(), kDraws);
    std::array<double, kN> counts{};
    for (const char c : symbols) {
        const auto i = kCodeAlphabet.find(c);
        ASSERT_NE(i, std::string_view::npos) << c;
        counts[i] += 1;
    }
    const double expected = static_cast<double>(kDraws) / kN;
    double chi2 = 0;
    for (const double n : counts) chi2 += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi2, 110.0);
}

TEST(SecretsTest, DrawStepsAroundTakenCodesAndGivesUpInOneLine) {
    std::string error;
    // The first three draws are taken: the fourth is given, and `taken` saw each once.
    std::vector<std::string> asked;
    const auto code = draw_class_code(
        [&](std::string_view c) {
            asked.emplace_back(c);
            return asked.size() <= 3;
        },
        error);
    ASSERT_TRUE(code) << error;
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(*code, asked.back());

    // Every code taken: bounded, then refused in one line.
    int calls = 0;
    error.clear();
    const auto none = draw_link_id([&](std::string_view) { return ++calls, true; }, error, 5);
    EXPECT_FALSE(none);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(error, "no free link id after 5 draws");

    calls = 0;
    EXPECT_FALSE(draw_class_code([&](std::string_view) { return ++calls, true; }, error));
    EXPECT_EQ(calls, kMaxCodeDraws);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("class code"), std::string::npos) << error;
}

struct KindCase {
    SecretKind kind;
    std::size_t chars;
};
const KindCase kKinds[] = {{SecretKind::teacher_key, kTeacherKeyChars},
                           {SecretKind::resume_token, kResumeTokenChars}};

TEST(SecretsTest, SecretsRoundTripAndTheHashIsNotTheSecret) {
    for (const auto& k : kKinds) {
        std::set<std::string> texts;
        for (int i = 0; i < 100; ++i) {
            const Secret s = new_secret(k.kind);
            ASSERT_EQ(s.text.size(), k.chars);
            for (const char c : s.text) {
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
                    << s.text;
            }
            EXPECT_EQ(s.hash.size(), kSecretHashBytes);
            EXPECT_EQ(s.hash, hash_secret(s.text));
            EXPECT_EQ(s.hash.find(s.text), std::string::npos);
            EXPECT_NE(s.hash.substr(0, 16), s.text.substr(0, 16));
            std::string error;
            EXPECT_TRUE(verify_secret(k.kind, s.text, s.hash, error)) << error;
            texts.insert(s.text);
        }
        EXPECT_EQ(texts.size(), 100u);
    }
}

// Everything a client might send instead of the key, against the hash of a real key: refused,
// with a line and no exception.
TEST(SecretsTest, HostileKeysAreRefusedWithoutThrowing) {
    const Secret key = new_secret(SecretKind::teacher_key);
    const Secret other = new_secret(SecretKind::teacher_key);
    const Secret token = new_secret(SecretKind::resume_token);

    std::string nul_inside = key.text;
    nul_inside[20] = '\0';
    std::string high_byte = key.text;
    high_byte[5] = '\xff';
    std::string padded = key.text.substr(0, 42) + "=";
    // A last symbol whose unused low bits are set decodes to the same bytes as the real text in
    // a lax decoder: only the canonical text is the key.
    std::string stray_bits = key.text;
    {
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        const auto v = alphabet.find(stray_bits.back());
        stray_bits.back() = alphabet[v ^ 1];  // 32 bytes leave the last symbol's two low bits 0
    }

    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "not one the hub gives"},
        {"too short", key.text.substr(0, 42), "not one the hub gives"},
        {"too long", key.text + "A", "not one the hub gives"},
        {"far too long", std::string(1 << 20, 'A'), "not one the hub gives"},
        {"standard base64", key.text.substr(0, 41) + "+/", "not one the hub gives"},
        {"space inside", key.text.substr(0, 21) + " " + key.text.substr(22), "not one the hub gives"},
        {"padding", padded, "not one the hub gives"},
        {"NUL inside", nul_inside, "not one the hub gives"},
        {"byte over 127", high_byte, "not one the hub gives"},
        {"stray low bits", stray_bits, "not one the hub gives"},
        {"a resume token", token.text, "not one the hub gives"},
        {"another class's key", other.text, "not this class's"},
    };
    for (const auto& c : cases) {
        std::string error;
        bool ok = true;
        EXPECT_NO_THROW(ok = verify_secret(SecretKind::teacher_key, c.text, key.hash, error)) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }

    // And the other way: a teacher key where a resume token belongs.
    std::string error;
    EXPECT_FALSE(verify_secret(SecretKind::resume_token, key.text, token.hash, error));
    EXPECT_NE(error.find("resume token"), std::string::npos) << error;

    // A damaged stored hash opens nothing, not even with the right key.
    for (const std::string& hash : {std::string(), key.hash.substr(0, 31), key.hash + "x"}) {
        error.clear();
        EXPECT_FALSE(verify_secret(SecretKind::teacher_key, key.text, hash, error));
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
    // The key itself still verifies: nothing above was accepted by mistake of the fixture.
    EXPECT_TRUE(verify_secret(SecretKind::teacher_key, key.text, key.hash, error)) << error;
}

}  // namespace
}  // namespace hub
