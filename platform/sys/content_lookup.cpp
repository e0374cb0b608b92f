/*
 * Finds content files whose names may differ from the disk in letter case. Resolve tries the exact
 * path first, and only when that fails walks the components, matching each against its folder's
 * listing. Results, listings and the folder's real path are kept between calls and belong to one
 * content folder, so asking for another folder drops them. Folders are listed only when their real
 * path lies inside the content folder.
 */
#include "platform/sys/content_lookup.h"
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include "platform/sys/paths.h"

namespace {
// Windows folds letter case for every script; the names of game content are ASCII,
// and other bytes must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// lstat does not follow links, so a link to nothing counts as existing and is handed on under its
// own name.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Gives the absolute path with links resolved, or "" when that fails, as for a link to nothing.
// realpath allocates the result, hence the std::free deleter.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Splits at either slash and skips empty and "." parts: "a//./b" gives "a" and "b".
std::vector<std::string> Components(const std::string& rel) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find_first_of("/\\", start);
        if (end == std::string::npos) end = rel.size();
        std::string part = rel.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string ReadListing(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.c_str());
    if (!d) return "cannot be listed";
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return "";
}
}   // namespace

ContentLookup::ContentLookup(std::function<void(const std::string&)> notice) : notice_(std::move(notice)) {}

// Each folder is read once, so files added later go unseen until Resolve is given another folder.
// The reference stays valid while the map grows, but not once it is cleared.
const std::vector<std::string>& ContentLookup::Listing(const std::string& dir) {
    auto it = listings_.find(dir);
    if (it != listings_.end()) return it->second;
    std::vector<std::string> names;
    ReadListing(dir, names);   // a folder that cannot be listed matches nothing
    return listings_.emplace(dir, std::move(names)).first->second;
}

bool ContentLookup::Inside(const std::string& path) {
    if (realFolder_.empty()) realFolder_ = RealPath(folder_);
    const std::string real = RealPath(path);
    if (real.empty() || realFolder_.empty()) return false;
    // The character after the prefix must be a slash, or "/data/content2" would pass as inside
    // "/data/content". The root already ends in one, so it is let through separately.
    return real == realFolder_ ||
           (real.rfind(realFolder_, 0) == 0 && (realFolder_ == "/" || real[realFolder_.size()] == '/'));
}

std::string ContentLookup::Resolve(const std::string& folder, const std::string& backslashPath) {
    if (folder != folder_) {
        folder_ = folder;
        realFolder_.clear();
        resolved_.clear();
        listings_.clear();
        askedFor_.clear();
    }
    if (auto it = resolved_.find(backslashPath); it != resolved_.end()) return it->second;

    std::string rel = backslashPath;
    for (char& c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    if (!IsContainedRelativePath(rel))
        throw ContentNameError("\"" + backslashPath + "\" is not a file inside the content folder " + folder);
    const std::string exact = JoinDataPath(folder, rel);
    if (Exists(exact)) return resolved_[backslashPath] = exact;

    std::string at = folder, found;
    for (const std::string& part : Components(rel)) {
        const std::string next = at + "/" + part;
        // The exact spelling wins at each level, so two names differing only in case are an error
        // only when neither is the one asked for.
        if (Exists(next)) {
            at = next;
            found += (found.empty() ? "" : "/") + part;
            continue;
        }
        if (!Inside(at))
            throw ContentNameError(rel + " is not in " + folder + " by that name, and its folder " + at +
                                   " lies outside the content folder (through a link), where names are not looked "
                                   "up ignoring letter case");
        std::vector<std::string> matches;
        for (const std::string& name : Listing(at))
            if (SameIgnoringCase(name, part)) matches.push_back(name);
        // This answer is remembered too, so a missing name is not searched for again while the
        // folder stays the same.
        if (matches.empty()) return resolved_[backslashPath] = exact;   // missing: the loader says so
        if (matches.size() > 1) {
            // readdir promises no order; sorting keeps the message the same from run to run.
            std::sort(matches.begin(), matches.end());
            std::string names;
            for (size_t i = 0; i < matches.size(); ++i)
                names += (i == 0 ? "" : i + 1 == matches.size() ? " and " : ", ") + at + "/" + matches[i];
            throw ContentNameError(rel + ": " + names + " differ only in letter case; keep one of them");
        }
        const std::string match = at + "/" + matches.front();
        // A link to nothing leads nowhere: the loader names it as what it is.
        if (!RealPath(match).empty() && !Inside(match))
            throw ContentNameError(rel + ": " + match +
                                   " matches ignoring letter case but leads out of the content folder " + folder +
                                   " (to " + RealPath(match) + ")");
        at = match;
        found += (found.empty() ? "" : "/") + matches.front();
    }
    if (notice_) notice_("content: " + rel + " is " + found + " in " + folder);
    // Keyed by the path found: if two spellings lead to one file, the later one replaces the
    // earlier.
    askedFor_[at] = rel;
    return resolved_[backslashPath] = at;
}

std::string ContentLookup::AskedFor(const std::string& path) const {
    auto it = askedFor_.find(path);
    return it == askedFor_.end() ? std::string() : it->second;
}

// stat follows links, so a link to a folder counts. A plain file of that name does not end the
// search, since another spelling may still be a folder.
bool HoldsFolderIgnoringCase(const std::string& folder, const std::string& name) {
    auto isFolder = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (isFolder(folder + "/" + name)) return true;
    std::vector<std::string> names;
    ReadListing(folder, names);
    for (const std::string& n : names)
        if (SameIgnoringCase(n, name) && isFolder(folder + "/" + n)) return true;
    return false;
}
