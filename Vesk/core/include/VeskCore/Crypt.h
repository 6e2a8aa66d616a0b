// Passwords kept as printable text: AES-128 (ECB) with a length prefix, then Base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Modes of EncryptData and DecryptData.
constexpr int kCryptAesBase64 = 100;  // AES, then Base64
constexpr int kCryptBase64 = 101;     // Base64 alone

// The key used when the caller passes none: $VESK_PASSWORD_KEY (32 hex digits) when set and
// valid, else the key every installation has used, so stored passwords stay readable.
void DefaultCryptKey(unsigned char key[16]);

// Results: 0 success, 1 failure. `length` holds the output capacity on entry and the bytes or
// characters written on success; the output is not terminated. `key` is 16 bytes or null.
int EncryptData(char* out, int* length, const unsigned char* in, int inLength, int mode,
                const unsigned char* key = nullptr);
int DecryptData(unsigned char* out, int* length, const char* in, int inLength, int mode,
                const unsigned char* key = nullptr);
int AesEncryptToBase64(char* out, int* length, const unsigned char* in, int inLength,
                       const unsigned char* key = nullptr);
// 1 also for text that is not Base64 of whole 16-byte blocks and for a stored length outside
// 0 to the deciphered size less 4 (nothing is copied then).
int AesDecryptFromBase64(unsigned char* out, int* length, const char* in, int inLength,
                         const unsigned char* key = nullptr);

// Standard Base64 with "=" padding and no line breaks. Encode writes a terminating zero and
// returns the characters written (0 when capacity cannot hold text and zero). Decode skips
// characters outside the alphabet, stops after the first padded group and returns the bytes
// written, or -1 when they do not fit.
int Base64Encode(const unsigned char* in, int count, char* out, int capacity);
int Base64Decode(const char* text, int textLength, unsigned char* out, int capacity);

// The Rijndael cipher object of the original interface, over a maintained AES implementation:
// keys of 16, 24 or 32 bytes, blocks of 16 bytes. Errors are std::runtime_error with the texts
// "Empty key", "Incorrect key length", "Incorrect block length", "Object not Initialized" and
// "Data not multiple of Block Size".
class CRijndael {
public:
    static constexpr int ECB = 0;
    static constexpr int CBC = 1;
    static constexpr int CFB = 2;

    CRijndael();
    virtual ~CRijndael();
    CRijndael(const CRijndael&) = delete;
    CRijndael& operator=(const CRijndael&) = delete;

    void SetKey(const unsigned char* key, const unsigned char* chain, int keyLength, int blockLength);
    void EncipherBlock(const unsigned char* in, unsigned char* out) const;
    void DecipherBlock(const unsigned char* in, unsigned char* out) const;
    // The chain persists across calls until SetKey sets it again.
    void EncipherBuffer(const unsigned char* in, unsigned char* out, std::size_t count, int mode);
    void DecipherBuffer(const unsigned char* in, unsigned char* out, std::size_t count, int mode);

private:
    struct Keys;
    Keys* keys_;
    bool initialised_ = false;
    int keyLength_ = 0;
    int blockLength_ = 0;
    unsigned char initialChain_[32] = {};
    unsigned char chain_[32] = {};
};
