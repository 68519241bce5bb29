/*
 * Computes MD5 digests. MD5Context collects bytes through update, which keeps a partial block in a
 * 64-byte buffer along with a running bit count, and it runs transform on every full block. finish
 * pads the data, appends the length and reads the four state words out as 16 bytes. transform
 * unpacks one block into sixteen little-endian words and runs the 64 steps, which an index
 * sequence unrolls at compile time, then adds the result into the state. MD5OfText and MD5ToHex
 * wrap a one-shot digest and its hex form.
 */
#include "md5.h"

#include <cstring>
#include <utility>

namespace qvx {
namespace {

// The additive constant of each of the 64 steps, indexed by step number.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The left-rotation count of each step; each run of 16 steps cycles through its own four counts.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n always comes from kShift, so it lies between 4 and 23 and neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Step I of the 64, written out by the compiler with its constants.
template <int I>
inline void step(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m) {
    std::uint32_t f;
    int g;
    if constexpr (I < 16) {
        f = d ^ (b & (c ^ d));   // (b & c) | (~b & d)
        g = I;
    } else if constexpr (I < 32) {
        f = c ^ (d & (b ^ c));   // (d & b) | (~d & c)
        // Example: step 17 reads m[(85 + 1) & 15] = m[6].
        g = (5 * I + 1) & 15;
    } else if constexpr (I < 48) {
        f = b ^ c ^ d;
        g = (3 * I + 5) & 15;
    } else {
        f = c ^ (b | ~d);
        g = (7 * I) & 15;
    }
    // The new value goes into b, and the other three shift one place, so a step reads what the
    // step before it wrote.
    const std::uint32_t next = b + rotl(a + f + kT[I] + m[g], kShift[I]);
    a = d;
    d = c;
    c = b;
    b = next;
}

// The comma fold expands to step<0> through step<N-1> strictly in order, which the chained updates
// of a..d require.
template <std::size_t... I>
inline void steps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m,
                  std::index_sequence<I...>) {
    (step<int(I)>(a, b, c, d, m), ...);
}

} // namespace

// Starts from the fixed MD5 initial state with a zero bit count.
MD5Context::MD5Context() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5Context::transform(const std::uint8_t block[64]) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Bytes 01 02 03 04 give the word 0x04030201.
        m[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) |
               (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    steps(a, b, c, d, m, std::make_index_sequence<64>{});
    // The block's result is added to the state, not assigned to it, so each block builds on all
    // earlier ones.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5Context::update(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // used counts the bytes waiting in buffer_, taken from the count before it grows: after 100
    // bytes, used = 100 % 64 = 36.
    std::size_t used = std::size_t((bitCount_ / 8) % 64);
    bitCount_ += std::uint64_t(length) * 8;
    // A partly filled buffer is topped up first; if the new data still cannot fill it, the bytes
    // stay buffered and nothing is hashed yet.
    if (used) {
        const std::size_t take = std::min<std::size_t>(64 - used, length);
        std::memcpy(buffer_ + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used < 64) return;
        transform(buffer_);
    }
    // Whole blocks are hashed straight from the caller's memory.
    while (length >= 64) {
        transform(p);
        p += 64;
        length -= 64;
    }
    // The tail of fewer than 64 bytes goes to offset 0, because at this point the buffer is either
    // empty or has just been flushed.
    if (length) std::memcpy(buffer_, p, length);
}

MD5Digest MD5Context::finish() {
    // The count is captured before padding, because the padding calls to update raise it.
    const std::uint64_t bits = bitCount_;
    static const std::uint8_t pad[64] = {0x80};
    const std::size_t used = std::size_t((bits / 8) % 64);
    // Padding brings the byte count to 56 mod 64, which leaves room for the 8-byte length. With
    // used 10, padLen is 46; with used 60, it is 60 (ending at 120 = 56 + 64). padLen never
    // exceeds 64, so pad is long enough; it is 0x80 followed by zeros.
    const std::size_t padLen = used < 56 ? 56 - used : 120 - used;
    update(pad, padLen);
    std::uint8_t len[8];
    // The bit length is stored low byte first.
    for (int i = 0; i < 8; ++i) len[i] = std::uint8_t(bits >> (8 * i));
    update(len, 8);
    MD5Digest out{};
    // Each state word is emitted low byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = std::uint8_t(state_[i] >> (8 * j));
    finished_ = true;
    return out;
}

MD5Digest MD5OfText(std::string_view text) {
    MD5Context ctx;
    ctx.update(text);
    return ctx.finish();
}

std::string MD5ToHex(const MD5Digest& digest) {
    static const char kHex[] = "0123456789ABCDEF";
    // Two upper-case digits per byte, high half first: byte 0xA7 becomes "A7".
    std::string out(32, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[i * 2] = kHex[digest[i] >> 4];
        out[i * 2 + 1] = kHex[digest[i] & 15];
    }
    return out;
}

} // namespace qvx
