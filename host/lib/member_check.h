// The XML documents and style sheets of an output set must parse before the
// set is signed: a signed archive that no viewer can open helps nobody.
#pragma once

#include <string>

namespace qvx::host {

// Reads every regular file in dir whose name ends in ".xml" or ".xsl" (in
// any case) with libxml2's streaming reader: no network, no document type
// loaded, no entity expanded, constant memory. Throws HostError with
// kExitIllFormed naming the first member that is not well-formed, and with
// kExitConversion when the folder or a member cannot be read.
void CheckXmlMembers(const std::string& dir);

} // namespace qvx::host
