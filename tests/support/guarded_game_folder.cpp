/*
 * Builds a temporary folder holding a game folder and, beside it, bait files and links that lead
 * out of the game, then reports what was touched outside the game. The constructor lays everything
 * out, arm() stores a picture of the outside and starts a kernel watch, and outsideTouches() turns
 * the queued events and a second picture into text, one finding a line. fanotify is tried first
 * and inotify stands in when it can't be set up, so at most one of the two descriptors is open.
 * arm() has to come after construction and before the code under test runs, since both the
 * comparison and the events start from it.
 */
#include "support/guarded_game_folder.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"

namespace fs = std::filesystem;

namespace {

// Shared by the claim of a new folder and the removal of old ones, so that the removal looks for
// just the names this class makes.
constexpr char kFolderPrefix[] = "quorvel_guarded_";

constexpr std::uint32_t kInotifyEvents = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// FAN_ONDIR is needed for events on folders themselves, and FAN_EVENT_ON_CHILD for events on the
// entries directly inside a marked folder; without them only part of the accesses would be queued.
constexpr std::uint64_t kFanotifyEvents = FAN_OPEN | FAN_ACCESS | FAN_MODIFY | FAN_ATTRIB | FAN_CREATE |
                                          FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_DELETE_SELF |
                                          FAN_MOVE_SELF | FAN_ONDIR | FAN_EVENT_ON_CHILD;

// A file that can't be opened gives an empty string, just as an empty file does.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The kernel's file handle of a folder as bytes (type, then the handle), empty when it has none.
std::string folderHandle(const std::string& path) {
    // file_handle ends in an array without a size, so the buffer adds room for the largest handle
    // behind the header.
    alignas(file_handle) char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    // On the way in this is the room available; the call overwrites it with the length really
    // used, which the append below relies on.
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), handle, &mountId, 0) != 0) return std::string();
    std::string bytes(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
    bytes.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
    return bytes;
}

}  // namespace

int removeStaleGuardedFolders() {
    return removeUnclaimedTempFolders(kFolderPrefix);
}

GuardedGameFolder::GuardedGameFolder(const GameFolderPlan& plan,
                                     const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& extraFiles)
    : claim_(kFolderPrefix) {
    // A static local runs its initialiser once in a process, at the first construction. claim_ is
    // initialised before this body, so this object's own folder is already claimed when the
    // removal runs.
    static const bool staleRemoved = (removeStaleGuardedFolders(), true);
    (void)staleRemoved;
    if (claim_.path().empty()) return;
    root_ = claim_.path();
    game_ = root_ + "/game";
    std::error_code ec;
    fs::create_directories(game_, ec);
    fs::create_directories(root_ + "/outside", ec);
    if (ec || !writeGameFolder(game_, plan)) return;
    for (const auto& [name, bytes] : extraFiles) {
        const fs::path path = game_ + "/" + name;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return;
    }

    std::ofstream(root_ + "/outside/bait.txt", std::ios::binary) << "bait";
    std::ofstream(root_ + "/outside/bait.csv", std::ios::binary) << "\"HP\",\r\n666,\r\n";
    // A ".common" file whose event marks normal variable 9, so that an import of it would show.
    CommonEvent bait;
    bait.name = "bait";
    EventListBuilder body;
    body.add(121, {2000009, 666, 0, 0x0C});
    bait.commands = body.build();
    if (!writeCommonImportFile(root_ + "/outside/bait.common", {bait})) return;

    // A relative target is resolved from the folder that holds the link: "../outside" in the game
    // folder leads to the bait, and "../.." in Data leads to the root. The target of dangling.txt
    // doesn't exist, so a write through that link would create a file outside, which the second
    // picture shows as created.
    fs::create_directory_symlink("../outside", game_ + "/link", ec);
    fs::create_directory_symlink(root_ + "/outside", game_ + "/abs", ec);
    fs::create_symlink(root_ + "/outside/created.txt", game_ + "/dangling.txt", ec);
    fs::create_directory_symlink("BasicData", game_ + "/Data/Basic", ec);
    fs::create_directory_symlink("../..", game_ + "/Data/up", ec);
    ok_ = !ec;
}

GuardedGameFolder::~GuardedGameFolder() {
    if (fanotify_ >= 0) ::close(fanotify_);
    if (inotify_ >= 0) ::close(inotify_);
}

// Maps each path outside the game folder to its kind and bytes. A link is recorded as neither a
// folder nor a file with bytes, and the iterator doesn't follow links to folders, so the walk
// stays under the root.
std::map<std::string, GuardedGameFolder::FileState> GuardedGameFolder::picture() const {
    std::map<std::string, FileState> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        // The game may change its own folder freely, so neither the folder nor its contents enter
        // the picture. The recursion has to be switched off before the loop's increment, which
        // would otherwise step inside.
        if (path == fs::path(game_)) {
            it.disable_recursion_pending();
            continue;
        }
        FileState state;
        state.isFolder = it->is_directory(ec) && !it->is_symlink(ec);
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) state.bytes = fileBytes(path);
        files[path.string()] = state;
    }
    return files;
}

// Can be called again to start afresh: the old descriptor is closed, and its unread events go with
// it. The picture is taken before the new watch exists, so its own reads of the bait queue no
// events.
void GuardedGameFolder::arm() {
    before_ = picture();
    if (fanotify_ >= 0) ::close(fanotify_);
    if (inotify_ >= 0) ::close(inotify_);
    fanotify_ = inotify_ = -1;
    handles_.clear();
    watched_.clear();
    watchWithFanotify();
    if (fanotify_ < 0) watchWithInotify();
}

// fanotify tells which process caused each event, so that only this process's own accesses count.
void GuardedGameFolder::watchWithFanotify() {
    // The report flags make each event carry the handle of its folder and the entry's name instead
    // of an open descriptor. FAN_NONBLOCK lets the reading loop end at an empty queue instead of
    // waiting.
    fanotify_ = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_FID | FAN_REPORT_DFID_NAME,
                                O_RDONLY | O_CLOEXEC);
    if (fanotify_ < 0) return;
    // The game folder is known too: an event on a folder itself names that folder, not its parent.
    handles_.emplace_back(folderHandle(game_), game_);
    // A mark covers a folder and its direct entries, not deeper levels, so the root and the
    // outside folder each need one. If either fails, the whole group is closed and arm() falls
    // back to inotify.
    for (const std::string& folder : {root_, root_ + "/outside"}) {
        const std::string handle = folderHandle(folder);
        if (handle.empty() ||
            ::fanotify_mark(fanotify_, FAN_MARK_ADD, kFanotifyEvents, AT_FDCWD, folder.c_str()) != 0) {
            ::close(fanotify_);
            fanotify_ = -1;
            return;
        }
        handles_.emplace_back(handle, folder);
    }
}

// Without fanotify (an old kernel) inotify sees the accesses of every process alike.
void GuardedGameFolder::watchWithInotify() {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return;
    for (const std::string& folder : {root_, root_ + "/outside"})
        watched_[::inotify_add_watch(inotify_, folder.c_str(), kInotifyEvents)] = folder;
}

// Gives one line for an event, or an empty string for one that is allowed. An open of the bait
// text, with mask 32, becomes "event 32 on", then the outside folder's path and "/bait.txt".
std::string GuardedGameFolder::finding(const std::string& folder, const std::string& name, std::uint64_t mask,
                                       bool isFolder) const {
    // The game folder itself is opened and listed by the runtime, rightly. So is the folder that holds
    // it: the archive lookup of every data read looks for an archive named after each folder of the
    // path, the game folder's own name among them.
    if (folder == root_ && name == "game") return std::string();
    const bool listing = isFolder && (mask & (FAN_OPEN | FAN_ACCESS));
    if (listing && name.empty() && folder == root_) return std::string();
    return "event " + std::to_string(mask) + " on " + (name.empty() ? folder : folder + "/" + name) + "\n";
}

// Empties the queue, so a second call returns only what came after the first. One read can deliver
// several events, each followed by its own information records.
std::string GuardedGameFolder::fanotifyFindings() {
    std::string findings;
    char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fanotify_, buffer, sizeof buffer);
        if (length <= 0) break;
        // Events and their records follow each other at any byte: each field is copied out.
        for (std::size_t at = 0; at + sizeof(fanotify_event_metadata) <= static_cast<std::size_t>(length);) {
            fanotify_event_metadata event;
            std::memcpy(&event, buffer + at, sizeof event);
            // A length below the header's size could keep the loop from moving on, and one past
            // the bytes read would lead outside the buffer.
            if (event.event_len < sizeof event || at + event.event_len > static_cast<std::size_t>(length)) break;
            const std::size_t end = at + event.event_len;
            if (event.fd >= 0) ::close(event.fd);
            // An event whose handle matches no known folder keeps the "?" and is still reported.
            std::string folder = "?", name;
            for (std::size_t record = at + event.metadata_len; record + sizeof(fanotify_event_info_fid) <= end;) {
                fanotify_event_info_fid info;
                std::memcpy(&info, buffer + record, sizeof info);
                if (info.hdr.len == 0 || record + info.hdr.len > end) break;
                const std::size_t handleAt = record + sizeof info;
                // Only the records that identify a directory are used; others, such as the one for
                // the object itself, are stepped over by their length.
                if ((info.hdr.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                     info.hdr.info_type == FAN_EVENT_INFO_TYPE_DFID) &&
                    handleAt + sizeof(file_handle) <= record + info.hdr.len) {
                    file_handle handle;
                    std::memcpy(&handle, buffer + handleAt, sizeof handle);
                    const std::size_t bytesAt = handleAt + sizeof handle;
                    if (bytesAt + handle.handle_bytes <= record + info.hdr.len) {
                        // Type first, then the handle bytes, the same layout as folderHandle()
                        // builds, so that plain string equality finds the folder.
                        std::string bytes(reinterpret_cast<const char*>(&handle.handle_type), sizeof handle.handle_type);
                        bytes.append(buffer + bytesAt, handle.handle_bytes);
                        for (const auto& [known, path] : handles_)
                            if (known == bytes) folder = path;
                        if (info.hdr.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
                            const std::size_t nameAt = bytesAt + handle.handle_bytes;
                            name.assign(buffer + nameAt, ::strnlen(buffer + nameAt, record + info.hdr.len - nameAt));
                            // The kernel names a folder "." when the event is on the folder
                            // itself; finding() expects an empty name for that.
                            if (name == ".") name.clear();
                        }
                    }
                }
                record += info.hdr.len;
            }
            // Moved on before the checks below, whose continue would otherwise read the same event
            // again.
            at = end;
            // Events were lost: what this process did among them cannot be told.
            if (event.mask & FAN_Q_OVERFLOW) {
                findings += "events lost: the guard's queue overflowed\n";
                continue;
            }
            if (event.pid != ::getpid()) continue;  // another process's business
            // An event on the game folder itself comes with its own handle and no name. It is
            // rewritten as the entry "game" in the root, the form that finding() lets pass.
            if (folder == game_ && name.empty()) {
                folder = root_;
                name = "game";
            }
            findings += finding(folder, name, event.mask, (event.mask & FAN_ONDIR) != 0);
        }
    }
    return findings;
}

std::string GuardedGameFolder::inotifyFindings() {
    std::string findings;
    // The alignment lets the events be read in place through a cast pointer, unlike the fanotify
    // records, which are copied out.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // A length of zero means the event is on the watched folder itself. Otherwise the name
            // is padded with null bytes, so it is read up to the first one and not by its length.
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            const std::string folder = watched_.count(event->wd) ? watched_[event->wd] : std::string("?");
            // The bits of open, access and the rest are the same in both interfaces.
            findings += finding(folder, name, event->mask, (event->mask & IN_ISDIR) != 0);
        }
    }
    return findings;
}

// An empty result means that neither the events nor the pictures showed a touch. The stored
// picture isn't renewed here, so a created file is reported by every call until arm() runs again,
// while an event is reported once.
std::string GuardedGameFolder::outsideTouches() {
    // The events first: taking the picture below opens the files itself.
    std::string findings = fanotify_ >= 0 ? fanotifyFindings() : inotify_ >= 0 ? inotifyFindings() : std::string();
    const std::map<std::string, FileState> after = picture();
    for (const auto& [path, state] : after) {
        auto was = before_.find(path);
        if (was == before_.end())
            findings += "created " + path + "\n";
        else if (was->second.bytes != state.bytes || was->second.isFolder != state.isFolder)
            findings += "changed " + path + "\n";
    }
    for (const auto& [path, state] : before_)
        if (!after.count(path)) findings += "removed " + path + "\n";
    // The picture's own reads are no finding of a later call.
    if (fanotify_ >= 0) fanotifyFindings();
    if (inotify_ >= 0) inotifyFindings();
    return findings;
}
