// The output of a run, an archive or an output folder (--dir): claimed
// before the conversion, so that a place that cannot take it fails the run
// at once; handed the members one by one as the member pass is done with
// them; and put in place at the end with sign.txt, so that a failed run
// leaves the older output as it was.
//
// Every failure of the output is a HostError (kExitOutput) that names the
// place and the cause.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "member_pass.h"

namespace qvx::host {

class HeldDump;

// The temporary files beside the output, and the lock files of folders
// being made, start with this.
inline constexpr const char* kOutputTempPrefix = ".qvbconv-";

class OutputPlace {
public:
    virtual ~OutputPlace() = default;
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;

    // The archive or folder as the user named it.
    const std::string& path() const { return path_; }
    // Where the pass leaves what it makes of each member.
    virtual void configure(MemberPass::Settings& settings) const = 0;
    // The kit has ended and every member's name is known (sign.txt not
    // among them): the places they take are checked once more before
    // anything is touched.
    virtual void check_members(const std::vector<std::string>& members) { (void)members; }
    // One member, handed over by the pass in the order of the names.
    virtual void add(const std::string& name, MemberPass::Done& done) = 0;
    // After the last member: sign.txt with sign_content, and the output put
    // in its place, once the dump is found unchanged (HeldDump).
    virtual void commit(const std::vector<std::string>& members, const std::string& sign_content) = 0;

protected:
    explicit OutputPlace(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};

// The archive at path (-o, or the default beside the dump), written as a
// temporary file beside the file path leads to (output_target.h) and
// renamed over it at the end.
std::unique_ptr<OutputPlace> ClaimArchive(const std::string& path, const HeldDump& dump);

// The output folder dir (--dir), held for the whole run (folder_lock.h);
// waiting(text) says once why the run waits for another run. A new folder
// is made whole under a temporary name beside it and renamed into place; an
// existing one gets its new set as CommitFolderSet (output_target.h) puts it.
std::unique_ptr<OutputPlace> ClaimFolder(const std::string& dir, const HeldDump& dump,
                                         const std::function<void(const std::string&)>& waiting);

} // namespace qvx::host
