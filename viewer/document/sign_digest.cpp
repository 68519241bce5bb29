/*
 * Builds the line form and the salted MD5 hex string used as the digests of members listed in
 * sign.txt.
 */
#include "sign_digest.h"

#include "md5.h"

namespace qvx {

std::string NormaliseLines(std::string_view text) {
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
        out.append(text.data() + i, j - i);
        out += "\r\n";
        // A CR LF pair counts as one break, as does a lone CR or LF, so "a\rb\n" becomes
        // "a\r\nb\r\n".
        if (j < n) j += (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return out;
}

std::string MemberDigest(std::string_view content, std::string_view salt) {
    MD5Context ctx;
    ctx.update(content);
    // The salt is hashed in the same stream, right after the content.
    ctx.update(salt);
    return MD5ToHex(ctx.finish());
}

} // namespace qvx
