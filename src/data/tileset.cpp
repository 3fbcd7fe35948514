/*
 * Loads the tileset file into a list of Tileset records. The file's bytes are prepared in memory,
 * then read through the shared cursor g_fileReadCursor. The format byte sets g_tilesetLevel, which
 * must happen before any Tileset::read(), since the level decides how many image names and how
 * wide the flags are. Once the cursor has begun, success and failure paths alike end it.
 */
#include "data/tileset.h"

#include <new>

#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/data_paths.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/file_read_cursor.h"
#include "uitext/ui_text.h"

int g_tilesetLevel = 4;

namespace {

// A record holds at least its name, eight image names, two separators and two counts.
constexpr std::int32_t kMinStoredTilesetBytes = 4 * 9 + 2 + 8;

void reportLoadFailure() {
    showDataMessageBox(translateUiText(u"タイルセットデータの読み込みに失敗しました"),
                       translateUiText(u"ファイル読み込みエラー"), true);
}

// Inserts count zero entries at index; a list shorter than index is first filled up to it.
template <typename T>
void insertZeros(std::vector<T>& list, std::size_t index, std::size_t count) {
    if (list.size() < index) list.resize(index, T{});
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), count, T{});
}

}  // namespace

// Each autotile slot starts with its own index as its tag.
Tileset::Tileset() : tileTags(32), tileFlags(32, 0) {
    for (std::uint8_t i = 0; i < 32; ++i) tileTags[i] = i;
}

void Tileset::read() {
    FileReadCursor& c = g_fileReadCursor;
    name = c.readString();
    // Levels 1 and 2 store 8 image names and level 3 stores 16; the remaining entries stay empty.
    int imageCount = g_tilesetLevel >= 4 ? 32 : g_tilesetLevel == 3 ? 16 : 8;
    imageFiles.assign(32, std::string());
    for (int i = 0; i < imageCount; ++i) imageFiles[static_cast<std::size_t>(i)] = c.readString();
    // A wrong separator only shows a message; reading goes on, and the load fails only if the
    // cursor or the end byte shows damage.
    std::uint8_t separator = c.readU8();
    if (separator != 0xFF && !c.damaged) {
        showDataMessageBox(
            translateUiText(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "");
    }
    std::int32_t tagCount = c.readCount(1);
    tileTags.clear();
    c.readBytes(tileTags, tagCount);
    c.skip(1);
    bool wordFlags = g_tilesetLevel >= 2;
    std::int32_t flagCount = c.readCount(wordFlags ? 4 : 1);
    tileFlags.assign(static_cast<std::size_t>(flagCount), 0);
    for (std::uint32_t& flag : tileFlags)
        flag = wordFlags ? static_cast<std::uint32_t>(c.readI32()) : c.readU8();
    // Damaged lists are left as read, without widening.
    if (c.damaged) return;

    // Levels 1 and 2 pass through both steps: the first base tile moves from entry 8 to 16 here,
    // then to 32 below. Swapping the steps would put the zeros in the wrong places.
    if (g_tilesetLevel <= 2) {
        insertZeros(tileTags, 8, 8);
        insertZeros(tileFlags, 8, 8);
        // A flag of 0x10 becomes 0x210; the zeros just inserted are unaffected.
        for (std::uint32_t& flag : tileFlags)
            if (flag & 0x110) flag += 0x200;
    }
    if (g_tilesetLevel <= 3) {
        insertZeros(tileTags, 16, 16);
        insertZeros(tileFlags, 16, 16);
    }
}

std::vector<Tileset> initTilesetList() {
    return std::vector<Tileset>(1);
}

bool loadTilesetsFromBuffer(std::vector<Tileset>& tilesets, std::string& bytes, const std::string& path) {
    DataFileHeader header = prepareDataFileBody(DataFileKind::Tileset, bytes);
    if (!header.complete) return false;
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, header.textsAreUtf8 ? 1 : 0);
    c.skip(10);
    std::uint8_t format = c.readU8();
    if (c.damaged || format < 0xCF || format > 0xD2) {
        c.end();
        return false;
    }
    // 0xCF gives level 1 and 0xD2 level 4.
    g_tilesetLevel = format - 0xCF + 1;
    std::int32_t count = c.readCount(kMinStoredTilesetBytes);
    if (c.damaged) {
        c.end();
        reportLoadFailure();
        return false;
    }
    try {
        // Records already in the list are reused, so read() has to replace every field.
        tilesets.resize(static_cast<std::size_t>(count));
        for (Tileset& tileset : tilesets) {
            tileset.read();
            if (c.damaged) break;
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out for what the file declares: it is treated as damaged.
        c.markDamaged();
    }
    // This byte follows the last record, so a wrong value means the records did not end where
    // expected. After damage the cursor's flag decides, whatever is read here.
    std::uint8_t endByte = c.readU8();
    if (c.damaged || endByte != 0xCF) {
        c.end();
        reportLoadFailure();
        return false;
    }
    // The position is saved before the cursor ends because the integrity check needs to know where
    // the records stopped.
    std::int32_t end = c.position;
    c.end();
    verifyDataFileBody(DataFileKind::Tileset, bytes, header, end, path);
    return true;
}

bool loadTilesetFile(std::vector<Tileset>& tilesets) {
    std::string path = g_gameDataPath + "BasicData/TileSetData.dat";
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxTilesetFileBytes);
    // Only an oversized file is reported here; other read failures return false silently.
    if (read == WholeFileRead::TooLarge) reportLoadFailure();
    if (read != WholeFileRead::Done) return false;
    return loadTilesetsFromBuffer(tilesets, bytes, path);
}
