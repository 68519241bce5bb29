// PC1 stream cipher, 256-bit key form, and the letter encoding of sign.txt.
// Plain C++, no Qt: shared by the viewer and the converter host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

enum class PC1Mode { Encipher = 0, Decipher = 1 };

// Enciphers or deciphers buffer in place under a 32-character key (a shorter
// key is padded with zero bytes, a longer one cut to 32).
void PC1Crypt(std::uint8_t* buffer, std::size_t length, PC1Mode mode, std::string_view key);

// Letters A..P, two per byte (high half-byte first), to the deciphered text.
// Any other character counts by its code minus 'A', modulo 16; a last letter
// without a partner is ignored.
std::string DecodeSignText(std::string_view letters, std::string_view key);

// The inverse: enciphers the plain list and writes it as letters A..P.
std::string EncodeSignText(std::string_view plain, std::string_view key);

} // namespace qvx
