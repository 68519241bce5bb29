#include "sticky_folder.h"

#include <linux/capability.h>

#include "file_util.h"

namespace qvx::host {
namespace {

bool Sticky(const struct stat& folder) { return (folder.st_mode & S_ISVTX) != 0; }

// A sticky folder that all may write to, as /tmp: where the system's rules
// for links and files in shared folders apply.
bool StickyForAll(const struct stat& folder) { return Sticky(folder) && (folder.st_mode & S_IWOTH); }

} // namespace

bool MayFollowLink(const struct stat& link, const struct stat& folder, unsigned caller) {
    return !StickyForAll(folder) || link.st_uid == caller || link.st_uid == folder.st_uid;
}

bool MayReplaceIn(const struct stat& file, const struct stat& folder, unsigned caller) {
    if (!Sticky(folder) || file.st_uid == caller || folder.st_uid == caller) return true;
    return HasCapability(CAP_FOWNER);
}

bool MayTakeOverIn(const struct stat& file, const struct stat& folder, unsigned caller) {
    return !StickyForAll(folder) || file.st_uid == caller || file.st_uid == folder.st_uid;
}

} // namespace qvx::host
