// The XML documents and style sheets of an output set must parse before the
// set is signed: a signed archive that no viewer can open helps nobody.
#pragma once

#include <cstddef>
#include <string>

namespace qvx::host {

// A name ending in ".xml" or ".xsl" (in any case).
bool IsXmlMemberName(const std::string& name);

// The message of the run's failure (exit code kExitIllFormed) for a member
// that is not well-formed.
std::string IllFormedMessage(const std::string& name, const std::string& fault);

// Checks one document fed in pieces with libxml2's push parser and no
// handlers for the content: no tree and no nodes are made, memory stays
// constant, nothing is fetched from the network, no document type is
// loaded from outside and no entity is expanded. Each checker is used by
// one thread at a time; call InitXmlChecks() once before any thread uses one.
class XmlChecker {
public:
    explicit XmlChecker(const std::string& name);
    ~XmlChecker();
    XmlChecker(const XmlChecker&) = delete;
    XmlChecker& operator=(const XmlChecker&) = delete;

    void feed(const char* data, std::size_t n);
    // "" when the document is well-formed, else the first fault with its line.
    std::string finish();
    // A fault was found already; more input changes nothing.
    bool failed() const;

private:
    struct State;
    State* state_;
};

// Sets libxml2 up for the checks (and for every other use in the host):
// its allocations end the run where they fail (see out_of_memory.h), and
// nothing of its own reaches the standard error.
void InitXmlChecks();
// Call first thing in a thread that checks members, before memory can run
// short: makes libxml2's state of the thread.
void PrepareXmlThread();

} // namespace qvx::host
