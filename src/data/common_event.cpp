/*
 * Reads common events into g_commonEvents, either as the game's whole list or as an import placed
 * from a chosen index on. Both paths load the file into memory, start the shared g_fileReadCursor
 * on it, check the leading bytes and the count, and let CommonEvent::read take one record after
 * another. Since the cursor is global, one read must finish with c.end() before another begins. A
 * failure part way leaves the records read so far in the list. Nothing here refreshes the name
 * index after a load, so rebuildCommonEventNameIndex has to be called separately.
 */
#include "data/common_event.h"

#include <algorithm>
#include <new>

#include "base/shared_globals.h"
#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/data_paths.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/file_read_cursor.h"
#include "uitext/ui_text.h"


namespace {

// Head, number, trigger, condition, two setting bytes, name, command count, byte count, marker.
constexpr std::int32_t kMinStoredCommonEventBytes = 1 + 4 + 1 + 4 + 4 + 2 + 4 + 4 + 4 + 1;
// Most records a list may grow to by an import.
constexpr std::int64_t kMaxCommonEvents = 1 << 20;

void reportUnknownSection() {
    showDataMessageBox(translateUiText(u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョ"
                                       u"ンが違う可能性があります、最新ツールでロードしてください。"),
                       translateUiText(u"読み込み失敗"));
}

// A format byte this program does not know: the file was written by a tool of another version than
// the game's basic settings.
void reportVersionMismatch() {
    showDataMessageBox(translateUiText(u"ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんで"
                                       u"した。\r\nコモンイベントファイルが読み込めません、起動を中止します。"),
                       "Error");
}

void reportDamagedFile(const std::string& path) {
    showDataMessageBox(
        formatDataMessage(translateUiText(u"コモンイベントファイル \"%s\"が破損しています。"), path),
        "Error");
}

// Only ever lengthens the list: with 10 entries present and a count of 4, the first 4 are
// overwritten and the other 6 stay. Callers index up to count afterwards, which this makes valid.
template <typename T>
void growTo(std::vector<T>& list, std::int32_t count) {
    if (list.size() < static_cast<std::size_t>(count)) list.resize(static_cast<std::size_t>(count));
}

// The argument-definition section (step 12 of a stored record).
void readArgumentSection(CommonEvent& event) {
    FileReadCursor& c = g_fileReadCursor;
    std::int32_t m1 = c.readCount(4);
    growTo(event.argNames, m1);
    for (std::int32_t i = 0; i < m1; ++i) event.argNames[static_cast<std::size_t>(i)] = c.readString();
    std::int32_t m2 = c.readCount(1);
    event.argFlags.clear();
    c.readBytes(event.argFlags, m2);
    std::int32_t m3 = c.readCount(4);
    growTo(event.argChoiceTexts, m3);
    // Each pass reads a count of its own and may grow a list, so damage ends the loop at once.
    for (std::int32_t i = 0; i < m3 && !c.damaged; ++i) {
        auto& texts = event.argChoiceTexts[static_cast<std::size_t>(i)];
        std::int32_t k = c.readCount(4);
        growTo(texts, k);
        for (std::int32_t j = 0; j < k; ++j) texts[static_cast<std::size_t>(j)] = c.readString();
    }
    std::int32_t m4 = c.readCount(4);
    growTo(event.argChoiceValues, m4);
    for (std::int32_t i = 0; i < m4 && !c.damaged; ++i) {
        auto& values = event.argChoiceValues[static_cast<std::size_t>(i)];
        std::int32_t k = c.readCount(4);
        growTo(values, k);
        for (std::int32_t j = 0; j < k; ++j) values[static_cast<std::size_t>(j)] = c.readI32();
    }
    std::int32_t m5 = c.readCount(4);
    growTo(event.argDefaults, m5);
    for (std::int32_t i = 0; i < m5; ++i) event.argDefaults[static_cast<std::size_t>(i)] = c.readI32();
}

}  // namespace

// Reads one record whose optional sections are chained by marker bytes. After a section, its own
// marker closes the record and the next higher one announces another section. For example 0x8F,
// arguments, 0x90, self variable names, 0x90 ends after the names, while 0x91 in the last place
// would lead on to extraText1. False means a zero head byte, a zero marker before the last one, or
// a damaged cursor.
bool CommonEvent::read() {
    FileReadCursor& c = g_fileReadCursor;
    if (c.readU8() == 0) return false;
    number = c.readI32();
    trigger = c.readU8();
    conditionVariable = c.readI32();
    conditionValue = c.readI32();
    settingByte1 = c.readU8();
    settingByte2 = c.readU8();
    name = c.readString();
    std::int32_t commandCount = c.readI32();
    readStoredCommandList(commands, commandCount);
    std::int32_t byteCount = c.readCount(1);
    extraBytes.clear();
    c.readBytes(extraBytes, byteCount);
    // The memo is stored only when the byte count is at least 1; otherwise the field keeps its
    // earlier value.
    if (byteCount >= 1) memo = c.readString();

    std::uint8_t marker = c.readU8();
    if (c.damaged || marker == 0) return false;
    if (marker == 0x8E) return true;
    if (marker != 0x8F && marker != 0x90) reportUnknownSection();
    readArgumentSection(*this);

    marker = c.readU8();
    if (c.damaged || marker == 0) return false;
    if (marker == 0x8F) return true;
    if (marker != 0x90) {
        reportUnknownSection();
        return true;
    }
    extraValue1 = c.readI32();
    // This section carries no count: exactly 100 strings follow, empty ones included.
    selfVariableNames.resize(100);
    for (std::string& selfName : selfVariableNames) selfName = c.readString();

    marker = c.readU8();
    if (c.damaged || marker == 0) return false;
    if (marker == 0x90) return true;
    if (marker != 0x91) {
        reportUnknownSection();
        return true;
    }
    extraText1 = c.readString();

    marker = c.readU8();
    if (c.damaged || marker == 0) return false;
    if (marker == 0x91) return true;
    if (marker != 0x92) {
        reportUnknownSection();
        return true;
    }
    extraText2 = c.readString();
    returnValueSlot = c.readI32();

    marker = c.readU8();
    if (c.damaged) return false;
    if (marker != 0x92) reportUnknownSection();
    return true;
}

// Sets the length of the list, a negative count giving an empty one, and renumbers every record to
// match its index.
void resizeCommonEvents(int count) {
    g_commonEvents.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < g_commonEvents.size(); ++i)
        g_commonEvents[i].number = static_cast<std::int32_t>(i);
}

int loadCommonEventsFromBuffer(std::string& bytes, const std::string& path) {
    DataFileHeader header = prepareDataFileBody(DataFileKind::CommonEvent, bytes);
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, header.textsAreUtf8 ? 1 : 0);
    c.skip(10);
    std::uint8_t format = c.readU8();
    if (!header.complete || c.damaged) {
        c.end();
        return 0;
    }
    // The format byte is checked before the record count is read, so an unknown format gets the
    // version message rather than the damaged file one.
    if (std::find(std::begin(kCommonFormatBytes), std::end(kCommonFormatBytes), format) ==
        std::end(kCommonFormatBytes)) {
        c.end();
        reportVersionMismatch();
        return 0;
    }
    std::int32_t count = c.readCount(kMinStoredCommonEventBytes);
    if (c.damaged) {
        c.end();
        reportDamagedFile(path);
        return 0;
    }
    // The records are made as they are read, not all declared ones up front: each costs kilobytes,
    // and a damaged file is refused at the record that fails.
    if (g_commonEvents.size() > static_cast<std::size_t>(count)) resizeCommonEvents(count);
    bool ok = true;
    try {
        for (std::int32_t i = 0; i < count && ok; ++i) {
            if (g_commonEvents.size() <= static_cast<std::size_t>(i)) g_commonEvents.emplace_back();
            CommonEvent& event = g_commonEvents[static_cast<std::size_t>(i)];
            ok = event.read();
            // The position in the list decides the number, whatever number the record itself
            // stored.
            event.number = i;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like a damaged record, so the caller gets 0 instead of
        // an exception.
        ok = false;
    }
    if (!ok) {
        c.end();
        reportDamagedFile(path);
        return 0;
    }
    std::uint8_t endByte = c.readU8();
    if (c.damaged) {
        c.end();
        reportDamagedFile(path);
        return 0;
    }
    if (endByte != 0x8F && endByte != 0x90) {
        c.end();
        return 0;
    }
    // The end position is taken while the cursor is still active, because the body check below
    // needs it.
    std::int32_t end = c.position;
    c.end();
    verifyDataFileBody(DataFileKind::CommonEvent, bytes, header, end, path);
    return 1;
}

int loadCommonEventFile(const std::string& fileName) {
    std::string path = g_gameDataPath + fileName;
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxCommonEventFileBytes);
    if (read == WholeFileRead::TooLarge) {
        reportDamagedFile(path);
        return 0;
    }
    if (read != WholeFileRead::Done) {
        showDataMessageBox(translateUiText(u"コモンイベントデータの読み込みに失敗しました"),
                           translateUiText(u"読み込みエラー"));
        return 0;
    }
    return loadCommonEventsFromBuffer(bytes, path);
}

// Writes the file's records over the list from firstIndex on and appends those that run past its
// end. With 20 events, firstIndex 15 and 10 records, 15 to 19 are replaced and 20 to 24 added.
// Returns the number of records, or -1 on failure. The path is used as given, without
// g_gameDataPath.
int importCommonEventFile(const std::string& path, int firstIndex) {
    std::string bytes;
    if (firstIndex < 0) return -1;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxCommonEventFileBytes);
    if (read == WholeFileRead::TooLarge) reportDamagedFile(path);
    if (read != WholeFileRead::Done) return -1;
    FileReadCursor& c = g_fileReadCursor;
    // The text encoding is not known yet; the magic sets it below, before any string is read.
    c.begin(bytes, 0);
    std::int32_t magic = c.readI32();
    if (c.damaged || (magic != kCommonImportMagicLegacy && magic != kCommonImportMagicUtf8)) {
        c.end();
        return -1;
    }
    c.textsAreUtf8 = magic == kCommonImportMagicUtf8 ? 1 : 0;
    std::int32_t count = c.readCount(kMinStoredCommonEventBytes);
    // The sum is made in 64 bits because firstIndex near the int limit would overflow. From
    // firstIndex 1048570, 6 records just reach the limit of 1048576 and 7 are refused.
    if (c.damaged || firstIndex + std::int64_t{count} > kMaxCommonEvents) {
        c.end();
        reportDamagedFile(path);
        return -1;
    }
    // Records past the end of the list are made as they are read (see the loader above).
    bool ok = true;
    try {
        // Fills a gap before firstIndex with default events, so that the first appended record
        // lands at its intended index.
        if (g_commonEvents.size() < static_cast<std::size_t>(firstIndex)) resizeCommonEvents(firstIndex);
        for (std::int32_t i = 0; i < count && ok; ++i) {
            const std::size_t index = static_cast<std::size_t>(firstIndex) + static_cast<std::size_t>(i);
            if (g_commonEvents.size() <= index) g_commonEvents.emplace_back();
            CommonEvent& event = g_commonEvents[index];
            event.read();
            event.number = firstIndex + i;
            // Only cursor damage stops the import; the result of read is not consulted, unlike in
            // the loader.
            ok = !c.damaged;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    c.end();
    if (!ok) {
        reportDamagedFile(path);
        return -1;
    }
    return count;
}

// Unnamed events are left out. When several share a name the last one wins: the same name at 3 and
// 7 gives 7.
void rebuildCommonEventNameIndex() {
    g_commonEventNameIndex.clear();
    for (size_t i = 0; i < g_commonEvents.size(); ++i) {
        if (!g_commonEvents[i].name.empty())
            g_commonEventNameIndex[g_commonEvents[i].name] = static_cast<int>(i);
    }
}
