// Member digests of sign.txt and the fixed defaults of the sign key and salt.
// Plain C++, no Qt: shared by the viewer and the converter host.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

// Defaults of the INI keys [SIGNATURE] Key and Salt (32 characters each).
inline constexpr std::string_view kDefaultSignKey = "Qvx3:SignKey/2b7e1516aed2a6abf71";
inline constexpr std::string_view kDefaultSignSalt = "Qvx3:Salt/6bc1bee22e409f96e93d7e";

// The text split into lines (at CR, LF or CR LF; it ends at the first NUL)
// and joined again with CR LF after every line, the last included. This is
// the form in which root.xml and data.xml are digested.
std::string NormaliseLines(std::string_view text);

// Upper-case hexadecimal MD5 of content followed by the salt.
std::string MemberDigest(std::string_view content, std::string_view salt);

} // namespace qvx
