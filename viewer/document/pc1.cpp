/*
 * Implements the PC1 stream cipher with a 32-byte key, plus the letter form used for sign.txt.
 * PC1State holds the key buffer, sixteen 16-bit words, and a running sum and carry. Each keyByte
 * call rebuilds the words from the key and folds sixteen steps into one keystream byte. PC1Crypt
 * XORs each data byte with that keystream byte and mixes the plain byte into every key byte, so
 * the keystream depends on all earlier plaintext.
 */
#include "pc1.h"

#include <utility>
#include <vector>

namespace qvx {
namespace {

struct PC1State {
    std::uint8_t keybuf[32] = {};
    std::uint16_t words[16] = {};
    // sum and carry carry over between steps and between keyByte calls; words is rebuilt at each
    // call.
    std::uint16_t sum = 0;
    std::uint16_t carry = 0;

    explicit PC1State(std::string_view key) {
        // Key bytes past 32 are dropped, and missing ones stay zero.
        for (std::size_t j = 0; j < 32 && j < key.size(); ++j) keybuf[j] = std::uint8_t(key[j]);
    }

    // Mixes word i with the running sum and carry through swaps and 16-bit multiplications, all
    // wrapping modulo 65536. It stores the new sum and word and returns their XOR.
    std::uint16_t step(int i) {
        std::uint16_t d = std::uint16_t(sum + i);
        std::uint16_t a = words[i];
        std::uint16_t c = 0x015A;
        std::swap(a, carry);
        std::swap(a, d);
        if (a != 0) a = std::uint16_t(a * 0x4E35u);
        std::swap(a, c);
        if (a != 0) {
            a = std::uint16_t(a * carry);
            c = std::uint16_t(a + c);
        }
        std::swap(a, carry);
        a = std::uint16_t(a * 0x4E35u);
        d = std::uint16_t(c + d);
        a = std::uint16_t(a + 1);
        sum = d;
        words[i] = a;
        return std::uint16_t(a ^ d);
    }

    std::uint8_t keyByte() {
        std::uint16_t acc = 0;
        words[0] = 0;
        for (int i = 0; i < 16; ++i) {
            // Each word is two key bytes, high byte first, XORed with the previous word as step
            // left it.
            const std::uint16_t k = std::uint16_t(keybuf[2 * i] * 256 + keybuf[2 * i + 1]);
            words[i] = std::uint16_t(k ^ (i > 0 ? words[i - 1] : 0));
            acc ^= step(i);
        }
        // Folds the 16-bit accumulator of all sixteen step outputs into one byte by XORing its
        // halves.
        return std::uint8_t((acc >> 8) ^ (acc & 0xFF));
    }
};

} // namespace

void PC1Crypt(std::uint8_t* buffer, std::size_t length, PC1Mode mode, std::string_view key) {
    // Each call starts a fresh state, so every buffer is processed from the key alone.
    PC1State st(key);
    for (std::size_t n = 0; n < length; ++n) {
        std::uint8_t c = buffer[n];
        const std::uint8_t k = st.keyByte();
        // Both branches XOR the plain byte into the key: deciphering recovers it first, and
        // enciphering uses it before masking it. The key therefore evolves the same way in both
        // directions, which lets one mode undo the other.
        if (mode == PC1Mode::Decipher) {
            c ^= k;
            for (auto& b : st.keybuf) b ^= c;
        } else {
            for (auto& b : st.keybuf) b ^= c;
            c ^= k;
        }
        buffer[n] = c;
    }
}

std::string DecodeSignText(std::string_view letters, std::string_view key) {
    const std::size_t n = letters.size() / 2;
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // Letter A stands for 0 and P for 15, so "KF" gives (10 << 4) | 5 = 0xA5. The subtraction
        // wraps and & 15 keeps the low four bits.
        const unsigned hi = unsigned(std::uint8_t(letters[2 * i]) - std::uint8_t('A')) & 15u;
        const unsigned lo = unsigned(std::uint8_t(letters[2 * i + 1]) - std::uint8_t('A')) & 15u;
        bytes[i] = char((hi << 4) | lo);
    }
    PC1Crypt(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), PC1Mode::Decipher, key);
    return bytes;
}

std::string EncodeSignText(std::string_view plain, std::string_view key) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    PC1Crypt(bytes.data(), bytes.size(), PC1Mode::Encipher, key);
    std::string letters;
    letters.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // Byte 0x3C becomes "DM".
        letters.push_back(char('A' + (b >> 4)));
        letters.push_back(char('A' + (b & 15)));
    }
    return letters;
}

} // namespace qvx
