// The transformations of the style sheet process: a report's style sheet
// applied to one of the log's documents, fenced in. No file is read or
// written, no folder made, no network used (document(), xsl:import and
// xsl:include load nothing), and the source is not changed (a copy is
// transformed). A sheet runs within a bound of steps (instructions carried
// out, and operations of its XPath expressions), so that one that would run
// on, such as a template that calls itself twice forty levels deep, is
// stopped there and the next sheet runs in the same process; what steps do
// not see (one long XPath call or sort, memory, stack, time) is bounded by
// the kernel's limits on the whole process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xsl_protocol.h"

struct _xmlDoc;
struct _xsltStylesheet;

namespace qvx::xslt {

// Sets libxml2 and libxslt up for the process: no loading, no messages,
// the step count, and the note of refused allocations. Once, first.
void InitTransforms();

// Does once what the first transformation of a process would do first
// (the code page of the kits' sheets, libxslt's own tables), so that a
// process started ahead of its report has it done before the report asks.
void WarmUp();

// A source document parsed from its text (the viewer's own tree written as
// UTF-8), or nullptr with why set.
_xmlDoc* ReadSource(std::string_view text, xslproto::TXslOutcome& why);

// A compiled style sheet, or nullptr with why set.
_xsltStylesheet* ReadSheet(std::string_view text, xslproto::TXslOutcome& why);

// Applies sheet to a copy of source; on Done, output holds the result (at
// most maxOutput bytes).
xslproto::TXslOutcome Transform(_xmlDoc* source, _xsltStylesheet* sheet, std::size_t maxOutput, std::string& output);

} // namespace qvx::xslt
