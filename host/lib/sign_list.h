// sign.txt: the digests of root.xml, data.xml and every frame file that
// data.xml lists, as lines "name=DIGEST" + CR LF, enciphered with the sign
// key and written as letters A..P without a line end after them. The host
// lists every other member it writes after those lines (the conversion
// adds them).
//
// root.xml and data.xml are digested line-normalised (NormaliseLines), frame
// files byte for byte; each digest is the MD5 of the content followed by the
// salt, in upper-case hexadecimal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::host {

class HeldFolder;

inline constexpr std::string_view kRootName = "root.xml";
inline constexpr std::string_view kDataName = "data.xml";
inline constexpr std::string_view kSignName = "sign.txt";

class SignListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fname attributes of the File elements under DataFileList and
// RstFileList (children of the document element), in document order, as
// the kit wrote them (windows-1251 bytes). The text is parsed without
// network access, without loading or expanding anything external; a
// document type declaration is refused. Throws SignListError when the text
// is not well-formed.
std::vector<std::string> FrameFileNames(std::string_view data_xml);

struct SignEntry {
    std::string name;
    std::string digest;
};

// Digest of a file read in fixed blocks (frame files).
std::string DigestFileRaw(const std::string& path, std::string_view salt);

// The entries for the output set in dir: root.xml, data.xml, then each
// frame file once. A listed name that is not a plain file name or that is
// not a file in dir is left out, with a line in warnings. Throws
// SignListError when root.xml or data.xml is missing or data.xml is not
// well-formed.
// The same entries with the digests of the frame files left empty, for a
// caller that digests them itself (DigestFileRaw gives the same result).
std::vector<SignEntry> ListSignEntries(const HeldFolder& dir, std::string_view salt,
                                       std::vector<std::string>& warnings);
std::vector<SignEntry> BuildSignEntries(const HeldFolder& dir, std::string_view salt,
                                        std::vector<std::string>& warnings);

// "name=DIGEST\r\n" for each entry.
std::string SignListText(const std::vector<SignEntry>& entries);
// The content of sign.txt: the list enciphered under key, as letters.
std::string SignFileContent(const std::vector<SignEntry>& entries, std::string_view key);

} // namespace qvx::host
