#include "data/data_byte_source.h"

#include <sys/stat.h>

#include "data/disk_stream.h"
#include "data/file_layer.h"
#include "data/file_layer_internal.h"

namespace {

// Streams the file through the installed stream operations, so that a file in an archive is read in
// pieces like one on the disk. The operations that opened the stream are kept: the layer may install
// another set (the archive switch) while a movie plays.
class DataByteSource final : public platform::ByteSource {
  public:
    DataByteSource(const StreamFunctionTable& functions, StreamValue stream, int64_t size)
        : functions_(functions), stream_(stream), size_(size) {}
    ~DataByteSource() override {
        if (functions_.close != nullptr) functions_.close(stream_);
    }

    int64_t read(void* buffer, int64_t size) override {
        if (size <= 0) return 0;
        if (functions_.read == nullptr) return -1;
        return static_cast<int64_t>(functions_.read(buffer, 1, static_cast<size_t>(size), stream_));
    }

    int64_t seek(int64_t offset, int origin) override {
        if (functions_.seek == nullptr || functions_.tell == nullptr) return -1;
        if (functions_.seek(stream_, offset, origin) != 0) return -1;
        return functions_.tell(stream_);
    }

    int64_t size() override { return size_; }

  private:
    StreamFunctionTable functions_;
    StreamValue stream_;
    int64_t size_;
};

// The identity of the disk file a default stream reads; no file's for an archive entry or a stream of a
// caller's table.
platform::FileIdentity diskFileIdentity(StreamValue stream) {
    int descriptor = -1;
    if (g_streamFunctions.open == diskStreamFunctions().open) {
        descriptor = diskStreamDescriptor(stream);
    } else if (g_streamFunctions.open == archiveAwareStreamFunctions().open) {
        descriptor = archiveAwareDiskDescriptor(stream);
    }
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return platform::identityOf(info);
}

}  // namespace

std::unique_ptr<platform::ByteSource> openDataByteSource(const std::string& path, std::int64_t maxBytes,
                                                         platform::FileIdentity* identity) {
    if (identity != nullptr) *identity = {};
    if (g_streamFunctions.open == nullptr) return nullptr;
    const StreamValue stream = openStreamWithin(path.c_str(), 0, maxBytes);
    if (stream == 0) return nullptr;
    if (identity != nullptr) *identity = diskFileIdentity(stream);
    // The size from the same stream: one open, so a refused file is reported once.
    int64_t size = -1;
    if (g_streamFunctions.seek(stream, 0, 2) == 0) size = g_streamFunctions.tell(stream);
    if (g_streamFunctions.seek(stream, 0, 0) != 0) size = -1;
    return std::make_unique<DataByteSource>(g_streamFunctions, stream, size);
}
