// Raw recorder messages built block by block, for the message-text tests and the fuzz corpus.
#pragma once

#include "protocol/message_text.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace duskel_test {

class RawMessage {
public:
    RawMessage& U16(std::uint16_t v)
    {
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    RawMessage& Byte(std::uint8_t v)
    {
        bytes_.push_back(v);
        return *this;
    }
    RawMessage& Double(double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int s = 56; s >= 0; s -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(bits >> s));
        }
        return *this;
    }
    // UTF-16 units; `terminate` false leaves the text open, as a cut-off message would.
    RawMessage& Z(std::u16string_view text, bool terminate = true)
    {
        for (char16_t c : text) {
            U16(c);
        }
        return terminate ? U16(0) : *this;
    }
    RawMessage& Time(double ms) { return U16(duskel::texts::kBlockTime).Double(ms); }
    RawMessage& Value(double v, std::uint8_t format, std::uint8_t decimals, std::uint8_t status)
    {
        return U16(duskel::texts::kBlockValue).Double(v).Byte(format).Byte(decimals).Byte(status);
    }
    RawMessage& Text(std::u16string_view text) { return U16(duskel::texts::kBlockText).Z(text); }
    RawMessage& Keyed(std::u16string_view key, std::uint16_t params)
    {
        return U16(duskel::texts::kBlockKeyedText).U16(params).Z(key);
    }
    RawMessage& Literal(std::u16string_view tmpl, std::uint16_t params)
    {
        return U16(duskel::texts::kBlockLiteralTemplate).U16(params).Z(tmpl);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A raw message of one text block.
inline std::vector<std::uint8_t> TextMessage(std::u16string_view text) { return RawMessage().Text(text).bytes(); }

}  // namespace duskel_test
