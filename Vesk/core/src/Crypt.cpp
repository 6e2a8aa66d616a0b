// Password encryption: length-prefixed plain blocks, AES in ECB mode and Base64 text.
#include "VeskCore/Crypt.h"

#include <nettle/aes.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The key of every installation so far ("7ab8b5a6882db7c646a393f19d7fa38d"); stored passwords
// were encrypted with it.
constexpr unsigned char kShippedKey[16] = {0x7a, 0x1f, 0x4e, 0x8c, 0x02, 0xb6, 0xd9, 0xe5,
                                           0xf3, 0xc7, 0xa0, 0x14, 0x8e, 0x6b, 0x2d, 0x9f};

// A character's position here is its 6-bit value, so the order must match Base64CharValue, which
// does the reverse lookup by ranges.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything that is not a hex digit, so a caller can test the sign before combining
// two digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Also returns -1 for "=". Base64DecodeQuartet and Base64Decode therefore have to test for the
// padding character themselves.
int Base64CharValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Four characters to 0..3 bytes: "=" is allowed only as padding running to the group's end.
int Base64DecodeQuartet(const char quartet[4], unsigned char bytes[3])
{
    int count = 3;
    unsigned int bits = 0;
    bool padding = false;
    for (int i = 0; i < 4; ++i) {
        int v = Base64CharValue(quartet[i]);
        if (v < 0) {
            if (quartet[i] != '=') return 0;
            padding = true;
            v = 0;
            // The first "=" lowers 3 to 2, the next to 1, then to 0. The test keeps "====" at 0
            // instead of -1.
            if (count > 0) --count;
        } else if (padding) {
            return 0;
        }
        bits = (bits << 6) | static_cast<unsigned int>(v);
    }
    bytes[0] = static_cast<unsigned char>(bits >> 16);
    bytes[1] = static_cast<unsigned char>(bits >> 8);
    bytes[2] = static_cast<unsigned char>(bits);
    return count;
}

// The result points either at the caller's key or into buffer, so buffer must live as long as the
// result is used. A key passed in must hold 16 bytes, because both callers set a 16-byte key.
const unsigned char* KeyOrDefault(const unsigned char* key, unsigned char (&buffer)[16])
{
    if (key != nullptr) return key;
    DefaultCryptKey(buffer);
    return buffer;
}

}  // namespace

// Fills key with the shipped key, then replaces it only if VESK_PASSWORD_KEY is exactly 32 hex
// digits. An unset variable, another length or a bad digit leaves the shipped key in place without
// an error.
void DefaultCryptKey(unsigned char key[16])
{
    std::memcpy(key, kShippedKey, 16);
    const char* text = std::getenv("VESK_PASSWORD_KEY");
    if (text == nullptr || std::strlen(text) != 32) return;
    // Digits are collected apart from key, so a bad one halfway through cannot leave a mixture of
    // two keys.
    unsigned char parsed[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        // Two digits make one byte, the high one first: "3c" gives 3 * 16 + 12 = 60.
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::memcpy(key, parsed, 16);
}

// ---- Base64 ------------------------------------------------------------------------------------

int Base64Encode(const unsigned char* in, int count, char* out, int capacity)
{
    if (count < 0 || out == nullptr || (in == nullptr && count > 0)) return 0;
    // The terminating zero counts towards the capacity: 3 bytes need 5 characters of room, 4 bytes
    // need 9.
    const long long needed = 4LL * ((count + 2) / 3) + 1;
    if (capacity < needed) return 0;
    int n = 0;
    for (int i = 0; i < count; i += 3) {
        const int left = count - i;
        const unsigned int b0 = in[i];
        // Missing bytes of the last group count as zero bits, and "=" replaces the characters that
        // would carry none of the input.
        const unsigned int b1 = left > 1 ? in[i + 1] : 0;
        const unsigned int b2 = left > 2 ? in[i + 2] : 0;
        const unsigned int bits = (b0 << 16) | (b1 << 8) | b2;
        out[n++] = kAlphabet[(bits >> 18) & 63];
        out[n++] = kAlphabet[(bits >> 12) & 63];
        out[n++] = left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        out[n++] = left > 2 ? kAlphabet[bits & 63] : '=';
    }
    out[n] = '\0';
    return n;
}

// Characters outside the alphabet, such as line breaks, are skipped. Decoding ends at the first
// group yielding fewer than three bytes, and the bytes before it are kept. Returns the byte count,
// or -1 when capacity is too small.
int Base64Decode(const char* text, int textLength, unsigned char* out, int capacity)
{
    if (text == nullptr || textLength < 0) return 0;
    std::string work(text, static_cast<std::size_t>(textLength));
    // The extra padding completes a text that lacks its own and also guarantees a final short
    // group that ends the loop: "QUI" is read as "QUI=", while "QUJD" is followed by "====", which
    // yields 0 bytes.
    work += "====";
    std::size_t pos = 0;
    int total = 0;
    for (;;) {
        char quartet[4];
        int gathered = 0;
        while (gathered < 4 && pos < work.size()) {
            const char c = work[pos++];
            if (c == '=' || Base64CharValue(c) >= 0) quartet[gathered++] = c;
        }
        if (gathered < 4) return total;  // cannot happen with the appended padding
        unsigned char bytes[3];
        const int n = Base64DecodeQuartet(quartet, bytes);
        if (n > capacity - total) return -1;
        if (n > 0) std::memcpy(out + total, bytes, static_cast<std::size_t>(n));
        total += n;
        if (n < 3) return total;
    }
}

// ---- the cipher --------------------------------------------------------------------------------

struct CRijndael::Keys {
    aes128_ctx enc128, dec128;
    aes192_ctx enc192, dec192;
    aes256_ctx enc256, dec256;
};

CRijndael::CRijndael() : keys_(new Keys{}) {}

CRijndael::~CRijndael()
{
    // Round keys are secrets too.
    std::memset(static_cast<void*>(keys_), 0, sizeof(Keys));
    delete keys_;
}

// Must succeed before any other method is used. The checks come before the first assignment, so a
// refused call leaves an earlier key and chain as they were.
void CRijndael::SetKey(const unsigned char* key, const unsigned char* chain, int keyLength, int blockLength)
{
    if (key == nullptr) throw std::runtime_error("Empty key");
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) throw std::runtime_error("Incorrect key length");
    // Rijndael's longer blocks are not AES and no caller uses them.
    if (blockLength != 16) throw std::runtime_error("Incorrect block length");
    keyLength_ = keyLength;
    blockLength_ = blockLength;
    // A given chain must hold 16 bytes; without one the chain starts as zeros.
    if (chain != nullptr)
        std::memcpy(initialChain_, chain, static_cast<std::size_t>(blockLength));
    else
        std::memset(initialChain_, 0, sizeof initialChain_);
    // chain_ is the working copy that CBC and CFB advance, while initialChain_ keeps the starting
    // value.
    std::memcpy(chain_, initialChain_, sizeof chain_);
    switch (keyLength) {
    case 16:
        aes128_set_encrypt_key(&keys_->enc128, key);
        aes128_set_decrypt_key(&keys_->dec128, key);
        break;
    case 24:
        aes192_set_encrypt_key(&keys_->enc192, key);
        aes192_set_decrypt_key(&keys_->dec192, key);
        break;
    default:
        aes256_set_encrypt_key(&keys_->enc256, key);
        aes256_set_decrypt_key(&keys_->dec256, key);
        break;
    }
    initialised_ = true;
}

// Handles one 16-byte block and ignores mode and chain, which belong to EncipherBuffer and
// DecipherBuffer. Nettle takes the destination before the source.
void CRijndael::EncipherBlock(const unsigned char* in, unsigned char* out) const
{
    if (!initialised_) throw std::runtime_error("Object not Initialized");
    switch (keyLength_) {
    case 16: aes128_encrypt(&keys_->enc128, 16, out, in); break;
    case 24: aes192_encrypt(&keys_->enc192, 16, out, in); break;
    // SetKey admits only 16, 24 and 32, so the default case is the 32-byte key.
    default: aes256_encrypt(&keys_->enc256, 16, out, in); break;
    }
}

void CRijndael::DecipherBlock(const unsigned char* in, unsigned char* out) const
{
    if (!initialised_) throw std::runtime_error("Object not Initialized");
    switch (keyLength_) {
    case 16: aes128_decrypt(&keys_->dec128, 16, out, in); break;
    case 24: aes192_decrypt(&keys_->dec192, 16, out, in); break;
    default: aes256_decrypt(&keys_->dec256, 16, out, in); break;
    }
}

// The count must be a non-zero multiple of 16, since no padding is added here. In CBC and CFB
// chain_ carries over to the next call, so successive calls continue one stream until SetKey is
// called again. Every mode other than CBC and CFB is handled as ECB.
void CRijndael::EncipherBuffer(const unsigned char* in, unsigned char* out, std::size_t count, int mode)
{
    if (!initialised_) throw std::runtime_error("Object not Initialized");
    const auto block = static_cast<std::size_t>(blockLength_);
    if (count == 0 || count % block != 0) throw std::runtime_error("Data not multiple of Block Size");
    unsigned char work[32];
    for (std::size_t off = 0; off < count; off += block) {
        if (mode == CBC) {
            for (std::size_t i = 0; i < block; ++i) work[i] = in[off + i] ^ chain_[i];
            EncipherBlock(work, out + off);
            // The next block is mixed with this cipher block, so the blocks must be processed in
            // order.
            std::memcpy(chain_, out + off, block);
        } else if (mode == CFB) {
            EncipherBlock(chain_, work);
            for (std::size_t i = 0; i < block; ++i) out[off + i] = work[i] ^ in[off + i];
            std::memcpy(chain_, out + off, block);
        } else {
            EncipherBlock(in + off, out + off);
        }
    }
}

// Needs the same key, mode and starting chain as the encryption. Since EncipherBuffer moves chain_
// on, an object that has just encrypted in CBC or CFB needs SetKey before it can decrypt its own
// output.
void CRijndael::DecipherBuffer(const unsigned char* in, unsigned char* out, std::size_t count, int mode)
{
    if (!initialised_) throw std::runtime_error("Object not Initialized");
    const auto block = static_cast<std::size_t>(blockLength_);
    if (count == 0 || count % block != 0) throw std::runtime_error("Data not multiple of Block Size");
    unsigned char work[32];
    unsigned char cipher[32];
    for (std::size_t off = 0; off < count; off += block) {
        std::memcpy(cipher, in + off, block);  // in and out may be the same buffer
        if (mode == CBC) {
            DecipherBlock(cipher, work);
            for (std::size_t i = 0; i < block; ++i) out[off + i] = work[i] ^ chain_[i];
            // The chain takes the cipher block, not the plain one. It comes from the saved copy
            // because an in-place call has already overwritten in.
            std::memcpy(chain_, cipher, block);
        } else if (mode == CFB) {
            // CFB encrypts the chain in both directions and XORs the result with the data, so
            // DecipherBlock would give the wrong bytes here.
            EncipherBlock(chain_, work);
            for (std::size_t i = 0; i < block; ++i) out[off + i] = work[i] ^ cipher[i];
            std::memcpy(chain_, cipher, block);
        } else {
            DecipherBlock(cipher, out + off);
        }
    }
}

// ---- mode 100 ----------------------------------------------------------------------------------

int AesEncryptToBase64(char* out, int* length, const unsigned char* in, int inLength, const unsigned char* key)
{
    if (out == nullptr || length == nullptr || (in == nullptr && inLength > 0) || inLength < 0) return 1;
    // Length, bytes, zeros: always one block more than the bytes need when they end on a block.
    const std::size_t size = (static_cast<std::size_t>(inLength) + 4) / 16 * 16 + 16;
    // With the 4 length bytes, 11 bytes fill one block of 16 and 12 bytes take 32. The zeros set
    // here serve as the padding.
    std::vector<unsigned char> plain(size, 0);
    const std::uint32_t stored = static_cast<std::uint32_t>(inLength);
    // The length is stored lowest byte first, whatever the machine's byte order: 300 becomes 2c 01
    // 00 00. AesDecryptFromBase64 reads it back the same way.
    for (int i = 0; i < 4; ++i) plain[static_cast<std::size_t>(i)] = static_cast<unsigned char>(stored >> (8 * i));
    if (inLength > 0) std::memcpy(plain.data() + 4, in, static_cast<std::size_t>(inLength));
    std::vector<unsigned char> cipher(size);
    unsigned char keyBuffer[16];
    const unsigned char zeroChain[16] = {};
    CRijndael aes;
    aes.SetKey(KeyOrDefault(key, keyBuffer), zeroChain, 16, 16);
    aes.EncipherBuffer(plain.data(), cipher.data(), size, CRijndael::ECB);
    std::memset(plain.data(), 0, size);
    std::memset(keyBuffer, 0, sizeof keyBuffer);
    // Twice the size is enough for Base64 and its terminator: 16 bytes need 25 of the 32
    // characters.
    std::vector<char> text(size * 2);
    const int n = Base64Encode(cipher.data(), static_cast<int>(size), text.data(), static_cast<int>(text.size()));
    if (n <= 0 || n > *length) return 1;
    // The terminating zero is not copied, so the caller must go by *length.
    std::memcpy(out, text.data(), static_cast<std::size_t>(n));
    *length = n;
    return 0;
}

int AesDecryptFromBase64(unsigned char* out, int* length, const char* in, int inLength, const unsigned char* key)
{
    if (out == nullptr || length == nullptr || in == nullptr || inLength < 0) return 1;
    // Decoding yields fewer bytes than characters, so this is roomy enough, and the extra 3 keep
    // the buffer non-empty when inLength is 0.
    std::vector<unsigned char> cipher(static_cast<std::size_t>(inLength) + 3);
    const int d = Base64Decode(in, inLength, cipher.data(), static_cast<int>(cipher.size()));
    // Empty or broken text is no stored password; answer instead of letting the cipher throw.
    if (d <= 0 || d % 16 != 0) return 1;
    std::vector<unsigned char> plain(static_cast<std::size_t>(d));
    unsigned char keyBuffer[16];
    const unsigned char zeroChain[16] = {};
    CRijndael aes;
    aes.SetKey(KeyOrDefault(key, keyBuffer), zeroChain, 16, 16);
    aes.DecipherBuffer(cipher.data(), plain.data(), plain.size(), CRijndael::ECB);
    std::memset(keyBuffer, 0, sizeof keyBuffer);
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(plain[static_cast<std::size_t>(i)]) << (8 * i);
    // As a signed value, a stored 0xffffffff becomes -1 and is caught by the check for negative
    // lengths. Two blocks, 32 bytes, can hold at most 28 after the length.
    const auto l = static_cast<std::int32_t>(stored);
    // A length that the blocks cannot hold, or a negative one, is corrupt input.
    if (l < 0 || l > d - 4 || l > *length) {
        std::memset(plain.data(), 0, plain.size());
        return 1;
    }
    if (l > 0) std::memcpy(out, plain.data() + 4, static_cast<std::size_t>(l));
    std::memset(plain.data(), 0, plain.size());
    *length = l;
    return 0;
}

// An unknown mode returns 1 and leaves out and *length untouched. The key matters only for
// kCryptAesBase64, where null selects the default key.
int EncryptData(char* out, int* length, const unsigned char* in, int inLength, int mode, const unsigned char* key)
{
    if (mode == kCryptAesBase64) return AesEncryptToBase64(out, length, in, inLength, key);
    if (mode == kCryptBase64) {
        if (out == nullptr || length == nullptr) return 1;
        // In this mode *length must also leave room for the terminating zero, though the length
        // returned does not count it.
        const int n = Base64Encode(in, inLength, out, *length);
        if (n <= 0) return 1;
        *length = n;
        return 0;
    }
    return 1;
}

int DecryptData(unsigned char* out, int* length, const char* in, int inLength, int mode, const unsigned char* key)
{
    if (mode == kCryptAesBase64) return AesDecryptFromBase64(out, length, in, inLength, key);
    if (mode == kCryptBase64) {
        if (out == nullptr || length == nullptr) return 1;
        const int n = Base64Decode(in, inLength, out, *length);
        // Covers both a buffer that is too small (-1) and text that yields no bytes (0); *length
        // then keeps the caller's value.
        if (n <= 0) return 1;
        *length = n;
        return 0;
    }
    return 1;
}
