// MD5 message digest (RFC 1321). Plain C++, no Qt: shared by the viewer's
// signature check and the converter host that writes sign.txt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

using MD5Digest = std::array<std::uint8_t, 16>;

class MD5Context {
public:
    MD5Context();
    void update(const void* data, std::size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    MD5Digest finish();

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t state_[4];
    std::uint64_t bitCount_ = 0;
    std::uint8_t buffer_[64];
    bool finished_ = false;
};

// Digest of a byte string.
MD5Digest MD5OfText(std::string_view text);
// Digest as 32 upper-case hexadecimal digits, bytes in digest order.
std::string MD5ToHex(const MD5Digest& digest);

} // namespace qvx
