#include "platform/fonts/game_font_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"

namespace platform {

namespace {

std::atomic<std::uint64_t> g_bytesRead{0};

}  // namespace

std::uint64_t gameFontBytesRead() {
    return g_bytesRead.load(std::memory_order_relaxed);
}

namespace fontsys {

namespace {

// A file read whole, kept for the next face made of it.
struct KeptFile {
    FileIdentity identity;
    std::shared_ptr<LargeBuffer> bytes;
    std::uint64_t lastUse = 0;
};

struct KeptFiles {
    std::vector<KeptFile> files;
    std::uint64_t uses = 0;
};

// Never destroyed, so that fonts still alive when static objects are torn down at exit find it.
KeptFiles& kept() {
    static auto* files = new KeptFiles();
    return *files;
}

// The bytes of the kept files that no face uses: a file is in use while a hold on it (see holdKept)
// lives, each of which shares its buffer.
std::uint64_t unusedBytes(const KeptFiles& k, const KeptFile** oldest) {
    std::uint64_t unused = 0;
    *oldest = nullptr;
    for (const KeptFile& file : k.files) {
        if (file.bytes.use_count() > 1) continue;
        unused += file.bytes->size();
        if (!*oldest || file.lastUse < (*oldest)->lastUse) *oldest = &file;
    }
    return unused;
}

// Drops the kept files that no face uses, those used longest ago first, until the rest fit the bound.
// A buffer given up goes back to the large-block module, whose release thread returns its pages: a
// drop costs the game's thread no more than handing the block over.
void trimKept() {
    KeptFiles& k = kept();
    for (;;) {
        const KeptFile* oldest = nullptr;
        if (unusedBytes(k, &oldest) <= kKeptUnusedFontBytes || !oldest) return;
        k.files.erase(k.files.begin() + (oldest - k.files.data()));
    }
}

// A face's hold on a kept file's bytes: it shares them with the kept file, and the face letting go of
// it (the last hold on a file gone, a face done or one that failed to open) trims the kept files there
// and then, so that the bound on unused bytes holds at every moment, not only after the next read.
// Null (the bytes not handed out) when the hold cannot be made.
std::shared_ptr<const LargeBuffer> holdKept(const std::shared_ptr<LargeBuffer>& bytes) {
    struct LetGo {
        std::shared_ptr<LargeBuffer> bytes;
        void operator()(const LargeBuffer*) {
            bytes.reset();
            trimKept();
        }
    };
    try {
        return std::shared_ptr<const LargeBuffer>(bytes.get(), LetGo{bytes});
    } catch (const std::bad_alloc&) {
        // The hold was let go of at once (the deleter ran): the file is unused and trimmed.
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace

GameFontStream::~GameFontStream() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool GameFontStream::open(const std::string& path, std::uint64_t maxBytes, std::uint64_t limit) {
    descriptor_ = openRegularFileInGameFolder(path);
    if (descriptor_ < 0) return false;
    struct stat info;
    if (fstat(descriptor_, &info) != 0) return false;
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        errno = EFBIG;
        return false;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    limit_ = limit;
    return true;
}

unsigned long GameFontStream::readFile(unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (read_ + count > limit_) {
        limitReached_ = true;
        return 0;
    }
    unsigned long got = 0;
    while (got < count) {
        const ssize_t n = ::pread(descriptor_, buffer + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    read_ += got;
    g_bytesRead.fetch_add(got, std::memory_order_relaxed);
    return got;
}

unsigned long GameFontStream::readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                     unsigned long count) {
    auto* self = static_cast<GameFontStream*>(stream->descriptor.pointer);
    // A count of 0 asks for a seek, which succeeds (0) within the file.
    if (count == 0) return offset > self->size_ ? 1 : 0;
    if (offset < self->aheadStart_ || offset + count > self->aheadStart_ + self->aheadLength_) {
        if (count >= kReadAhead) return self->readFile(offset, buffer, count);
        // The block ahead ends at the file's end, or where the limit leaves off.
        std::uint64_t want = kReadAhead;
        if (offset < self->size_) want = std::min<std::uint64_t>(want, self->size_ - offset);
        const std::uint64_t left = self->limit_ - std::min(self->limit_, self->read_);
        if (want > left) want = std::max<std::uint64_t>(count, left);
        self->aheadStart_ = offset;
        self->aheadLength_ = self->readFile(offset, self->ahead_, static_cast<unsigned long>(want));
    }
    const unsigned long inBlock = offset - self->aheadStart_;
    const unsigned long got = std::min(count, self->aheadLength_ - std::min(self->aheadLength_, inBlock));
    std::memcpy(buffer, self->ahead_ + inBlock, got);
    return got;
}

FT_Error GameFontStream::openFace(FT_Library library, FT_Long index, FT_Face* face) {
    stream_ = FT_StreamRec{};
    aheadStart_ = aheadLength_ = 0;
    stream_.size = static_cast<unsigned long>(size_);
    stream_.descriptor.pointer = this;
    stream_.read = &GameFontStream::readAt;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream_;
    return FT_Open_Face(library, &args, index, face);
}

std::shared_ptr<const LargeBuffer> gameFontBytes(const std::string& path, std::uint64_t maxBytes) {
    const int descriptor = openRegularFileInGameFolder(path);
    if (descriptor < 0) return nullptr;
    struct stat before;
    if (fstat(descriptor, &before) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    KeptFiles& k = kept();
    const FileIdentity identity = identityOf(before);
    auto same = std::find_if(k.files.begin(), k.files.end(), [&](const KeptFile& file) {
        return file.identity.device == identity.device && file.identity.inode == identity.inode;
    });
    if (same != k.files.end() && same->identity == identity) {
        ::close(descriptor);
        same->lastUse = ++k.uses;
        return holdKept(same->bytes);
    }
    std::shared_ptr<LargeBuffer> bytes;
    const bool read = readOpenFile(descriptor, before, static_cast<std::int64_t>(maxBytes), bytes);
    struct stat after;
    const bool unchanged = read && fstat(descriptor, &after) == 0 && identityOf(after) == identity;
    ::close(descriptor);
    if (!read) {
        if (static_cast<std::uint64_t>(before.st_size) > maxBytes) errno = EFBIG;
        return nullptr;
    }
    g_bytesRead.fetch_add(bytes->size(), std::memory_order_relaxed);
    // The file's old bytes stay with the faces that use them; a file that changed while it was read is
    // not kept, so the next face reads it again.
    if (same != k.files.end()) k.files.erase(same);
    if (unchanged) {
        try {
            k.files.push_back(KeptFile{identity, bytes, ++k.uses});
        } catch (const std::bad_alloc&) {
            return bytes;  // read, but not kept
        }
        // Only the hold keeps the file in use from here (a hold that could not be made leaves it unused).
        std::shared_ptr<const LargeBuffer> held = holdKept(bytes);
        bytes.reset();
        trimKept();
        return held;
    }
    return bytes;
}

void forgetGameFontBytes() {
    kept().files.clear();
}

}  // namespace fontsys

std::uint64_t keptUnusedGameFontBytes() {
    const fontsys::KeptFile* oldest = nullptr;
    return fontsys::unusedBytes(fontsys::kept(), &oldest);
}

}  // namespace platform
