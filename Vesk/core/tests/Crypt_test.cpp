// Password encryption: the AES vector, the stored framing, Base64 edge cases and corrupt input.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "VeskCore/Crypt.h"

namespace {

// Checks the path of a password from plain bytes to stored text and back: the CRijndael block
// cipher, the framing done by EncryptData and DecryptData, and the Base64 coding around it.
// Encrypt and Decrypt wrap the two calls, whose length argument carries the buffer's capacity in
// and the written size out. Crafted assembles the same stored form by hand, so that a false length
// can be placed inside otherwise valid text. Fixed expected values stand beside the round trips,
// because a round trip alone would pass if both directions shared the same mistake.
std::vector<unsigned char> Hex(const std::string& hex)
{
    std::vector<unsigned char> out;
    // Reads two digits per byte; a trailing odd digit is dropped, and std::stoi throws on text
    // that does not start with a hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Encrypt(const std::string& plain, int capacity = 2048)
{
    std::vector<char> out(static_cast<std::size_t>(capacity));
    int length = capacity;
    const int rc = EncryptData(out.data(), &length, reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size()), kCryptAesBase64);
    // The angle brackets are outside the Base64 alphabet, so this marker cannot be mistaken for a
    // real result.
    if (rc != 0) return "<failed>";
    return std::string(out.data(), static_cast<std::size_t>(length));
}

int Decrypt(const std::string& text, std::string& plain, int capacity = 2048)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(capacity) + 1);
    int length = capacity;
    const int rc = DecryptData(out.data(), &length, text.data(), static_cast<int>(text.size()), kCryptAesBase64);
    // The caller's string is assigned on success only; the refusal tests rely on this to see their
    // old value again.
    if (rc == 0) plain.assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
    return rc;
}

TEST(Rijndael, Fips197Aes128Vector)
{
    const auto key = Hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    CRijndael aes;
    // A single block involves no chaining, so no initialization vector is passed.
    aes.SetKey(key.data(), nullptr, 16, 16);
    unsigned char cipher[16];
    aes.EncipherBlock(plain.data(), cipher);
    EXPECT_EQ(std::vector<unsigned char>(cipher, cipher + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    unsigned char back[16];
    aes.DecipherBlock(cipher, back);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 16), plain);
}

TEST(Rijndael, ChainedModesRoundTripAndReportMisuse)
{
    const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    // NIST SP 800-38A, CBC-AES128 first two blocks.
    CRijndael enc;
    enc.SetKey(key.data(), iv.data(), 16, 16);
    std::vector<unsigned char> cipher(plain.size());
    // Under CBC the second block is mixed with the first cipher block, so the second half of the
    // expected value checks the chaining itself.
    enc.EncipherBuffer(plain.data(), cipher.data(), plain.size(), CRijndael::CBC);
    EXPECT_EQ(cipher, Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
    for (int mode : {CRijndael::CBC, CRijndael::CFB, CRijndael::ECB}) {
        CRijndael a;
        a.SetKey(key.data(), iv.data(), 16, 16);
        std::vector<unsigned char> c(plain.size()), p(plain.size());
        a.EncipherBuffer(plain.data(), c.data(), plain.size(), mode);
        // A second object with the same key and vector does the deciphering, so the result cannot
        // depend on chaining state left in the first.
        CRijndael b;
        b.SetKey(key.data(), iv.data(), 16, 16);
        b.DecipherBuffer(c.data(), p.data(), c.size(), mode);
        EXPECT_EQ(p, plain) << "mode " << mode;
    }

    // Turns a thrown message into a value; a call that fails to throw gives "no exception" and so
    // fails the comparison.
    const auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    CRijndael fresh;
    unsigned char block[16] = {};
    // This has to come before the successful SetKey below, while the object still has no key.
    EXPECT_EQ(message([&] { fresh.EncipherBlock(block, block); }), "Object not Initialized");
    EXPECT_EQ(message([&] { fresh.SetKey(nullptr, nullptr, 16, 16); }), "Empty key");
    EXPECT_EQ(message([&] { fresh.SetKey(key.data(), nullptr, 20, 16); }), "Incorrect key length");
    EXPECT_EQ(message([&] { fresh.SetKey(key.data(), nullptr, 16, 20); }), "Incorrect block length");
    fresh.SetKey(key.data(), nullptr, 16, 16);
    EXPECT_EQ(message([&] { fresh.EncipherBuffer(block, block, 15, CRijndael::ECB); }),
              "Data not multiple of Block Size");
    // Zero is refused with the same message, although it is arithmetically a multiple of 16.
    EXPECT_EQ(message([&] { fresh.DecipherBuffer(block, block, 0, CRijndael::ECB); }),
              "Data not multiple of Block Size");
}

TEST(PasswordText, StoredFormIsLengthPrefixedAesEcbUnderTheShippedKey)
{
    // Made with a separate AES implementation from the same plain blocks.
    EXPECT_EQ(Encrypt(""), "RD824tuUXunmjuZft50T1g==");
    // These fixed texts tie down key, framing and mode together; a change to any of them would
    // make passwords already stored unreadable.
    EXPECT_EQ(Encrypt("secret"), "CwGqqpXIiYerSTabKQGpHA==");
}

TEST(PasswordText, SizesAndRoundTrips)
{
    struct Case {
        std::size_t bytes;
        std::size_t characters;
    };
    // Four length bytes go in front and at least one byte of padding follows, so 11 bytes fill one
    // block (24 characters) but 12 need two (44). For 300 bytes, 304 is exactly 19 blocks, a 20th
    // is added, and 320 bytes encode to 428 characters.
    for (const Case c : {Case{0, 24}, Case{11, 24}, Case{12, 44}, Case{27, 44}, Case{28, 64}, Case{300, 428}}) {
        std::string plain;
        for (std::size_t i = 0; i < c.bytes; ++i) plain += static_cast<char>('a' + i % 26);
        const std::string text = Encrypt(plain);
        EXPECT_EQ(text.size(), c.characters) << c.bytes << " bytes";
        // Starts non-empty so that the empty password is seen to be written, not just left over.
        std::string back = "x";
        EXPECT_EQ(Decrypt(text, back), 0);
        EXPECT_EQ(back, plain);
    }
    // Bytes outside ASCII and zeros survive.
    const std::string binary("\0\xff\xc3\xa4z", 5);
    std::string back;
    // The stored length marks the end, not a terminator, so the leading zero byte does not cut the
    // text short.
    ASSERT_EQ(Decrypt(Encrypt(binary), back), 0);
    EXPECT_EQ(back, binary);
}

TEST(PasswordText, LineBreaksInsideTheTextAreIgnored)
{
    const std::string text = Encrypt("a password of some length");
    // The breaks fall after 10 and 17 characters, both inside a group of four, so the decoder must
    // carry a partial group across them.
    std::string broken = text.substr(0, 10) + "\r\n" + text.substr(10, 7) + " " + text.substr(17);
    std::string a, b;
    ASSERT_EQ(Decrypt(text, a), 0);
    ASSERT_EQ(Decrypt(broken, b), 0);
    EXPECT_EQ(a, b);
}

TEST(PasswordText, RefusalsLeaveTheOutputAlone)
{
    std::string plain = "unchanged";
    EXPECT_EQ(Decrypt(Encrypt("twelve chars"), plain, 11), 1) << "capacity below the stored length";
    EXPECT_EQ(plain, "unchanged");
    // Empty, not Base64, or not whole blocks: no exception, just a refusal.
    for (const std::string& bad : {std::string(), std::string("!!!!"), std::string("QUJD"), Encrypt("x").substr(0, 20)})
        EXPECT_EQ(Decrypt(bad, plain), 1) << bad;
    // "QUJD" decodes to 3 bytes and the 20-character cut to 15, so neither fills a 16-byte block.
    EXPECT_EQ(plain, "unchanged");

    char out[8];
    int length = 8;
    EXPECT_EQ(EncryptData(out, &length, reinterpret_cast<const unsigned char*>("x"), 1, kCryptAesBase64), 1)
        << "24 characters do not fit into 8";
    // A refused call leaves the capacity in place instead of reporting a size.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(EncryptData(out, &length, reinterpret_cast<const unsigned char*>("x"), 1, 99), 1);
    EXPECT_EQ(EncryptData(nullptr, &length, reinterpret_cast<const unsigned char*>("x"), 1, kCryptAesBase64), 1);
}

// Plain blocks made by hand with the stored length `stored`, enciphered and encoded as stored.
std::string Crafted(std::int32_t stored, std::size_t blocks)
{
    std::vector<unsigned char> plain(16 * blocks, 'A');
    // Overwrites the first 4 filler bytes, so at least one block is required; each block count
    // leaves 16 * blocks - 4 bytes of 'A' as text.
    std::memcpy(plain.data(), &stored, 4);
    unsigned char key[16];
    DefaultCryptKey(key);
    CRijndael aes;
    aes.SetKey(key, nullptr, 16, 16);
    std::vector<unsigned char> cipher(plain.size());
    aes.EncipherBuffer(plain.data(), cipher.data(), plain.size(), CRijndael::ECB);
    // Base64 needs 4 characters per 3 bytes plus a terminator: 16 bytes take 25, well within the
    // 32 reserved here.
    std::vector<char> text(cipher.size() * 2);
    const int n = Base64Encode(cipher.data(), static_cast<int>(cipher.size()), text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), static_cast<std::size_t>(n));
}

TEST(PasswordText, CraftedLengthsOutsideTheBlocksAreRefused)
{
    std::string plain = "unchanged";
    // A negative length has to be caught before it is used as a size, where it would turn into a
    // huge unsigned number.
    EXPECT_EQ(Decrypt(Crafted(-5, 1), plain), 1);
    EXPECT_EQ(Decrypt(Crafted(INT32_MIN, 2), plain), 1);
    EXPECT_EQ(Decrypt(Crafted(13, 1), plain), 1) << "only 12 bytes follow the length";
    // Two blocks hold 28 bytes of text. The capacity of 2048 would admit 1000, so only the
    // comparison with the blocks can refuse it.
    EXPECT_EQ(Decrypt(Crafted(1000, 2), plain, 2048), 1) << "within the capacity but beyond the blocks";
    EXPECT_EQ(plain, "unchanged");
    // The largest length one block can hold is accepted, which shows that the refusals above come
    // from the length and not from the way the text was built.
    EXPECT_EQ(Decrypt(Crafted(12, 1), plain), 0);
    EXPECT_EQ(plain, std::string(12, 'A'));
}

TEST(Base64, EncodePadsAndNeedsRoomForTheTerminator)
{
    char out[16];
    const unsigned char bytes[] = {'M', 'a', 'n'};
    EXPECT_EQ(Base64Encode(bytes, 1, out, sizeof out), 4);
    EXPECT_STREQ(out, "TQ==");
    EXPECT_EQ(Base64Encode(bytes, 2, out, sizeof out), 4);
    EXPECT_STREQ(out, "TWE=");
    EXPECT_EQ(Base64Encode(bytes, 3, out, sizeof out), 4);
    EXPECT_STREQ(out, "TWFu");
    // Four characters and the zero need 5 bytes. The returned count leaves the zero out, which is
    // why a success above reports 4.
    EXPECT_EQ(Base64Encode(bytes, 3, out, 4), 0) << "no room for the terminating zero";
    // Empty input also returns 0, so the result alone does not tell it from a lack of room.
    EXPECT_EQ(Base64Encode(bytes, 0, out, 1), 0);
}

TEST(Base64, DecodeStopsAtThePaddedGroupAndFillsAShortLastGroup)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=TWFu", "Ma"},          // anything after a padded group is ignored
        {"TQ==", "M"},
        {"TWFuTQ", "ManM"},          // a short last group decodes as if "=" filled it
        {"T W\nF u", "Man"},         // blanks and line breaks are skipped
        {"TW=u", ""},                // "=" inside a group: the group yields nothing
        {"", ""},
    };
    for (const Case& c : cases) {
        unsigned char out[16];
        const int n = Base64Decode(c.text, static_cast<int>(std::strlen(c.text)), out, sizeof out);
        // A negative count is read as no bytes, since converting it to size_t would ask for an
        // enormous string.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n < 0 ? 0 : n)), c.bytes) << c.text;
    }
    unsigned char small[2];
    // Three bytes do not fit into 2; the decoder reports this as -1, where the encoder returns 0.
    EXPECT_EQ(Base64Decode("TWFu", 4, small, 2), -1);
}

TEST(Base64, ModeOneHundredOneIsBase64Alone)
{
    char text[16];
    int length = sizeof text;
    ASSERT_EQ(EncryptData(text, &length, reinterpret_cast<const unsigned char*>("Man"), 3, kCryptBase64), 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "TWFu");
    unsigned char bytes[8];
    // The previous call replaced length with its result, so the capacity has to be set again
    // before every call.
    length = sizeof bytes;
    ASSERT_EQ(DecryptData(bytes, &length, "TWFu", 4, kCryptBase64), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length)), "Man");
    length = sizeof bytes;
    // Empty input is refused in this mode, whereas the AES mode accepts an empty password because
    // its length prefix still fills a block.
    EXPECT_EQ(DecryptData(bytes, &length, "", 0, kCryptBase64), 1);
    length = sizeof text;
    EXPECT_EQ(EncryptData(text, &length, nullptr, 0, kCryptBase64), 1);
}

}  // namespace
