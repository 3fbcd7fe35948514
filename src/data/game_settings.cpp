/*
 * Fills a GameSettings with defaults, then overlays whatever lists a settings file holds, and
 * answers indexed lookups on the global instance. loadGameDat reads the bytes and
 * loadGameDatFromBuffer parses them in stored order: setting bytes, texts, an end offset, setting
 * words. The lists can grow but not shrink during a load, so the fixed indices used here rely on
 * the default sizes being set first. Ranges are enforced only after the end byte has been
 * accepted, so a failed load can leave raw values behind.
 */
#include "data/game_settings.h"

#include <algorithm>
#include <cstdio>

#include "base/encoding.h"
#include "base/error_report.h"
#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/file_read_cursor.h"
#include "uitext/ui_text.h"


namespace {

// The last two digits are the minor part, padded with a zero: 314 gives "3.14" and 305 gives
// "3.05".
std::string versionText(int version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", version / 100, version % 100);
    return text;
}

void showNewerDataWarning(int dataVersion) {
    const char* format = translateUiText(
        u"編集されたゲームデータのバージョンよりQuorvelのバージョンの方が\r\n古いため、クラッシュする可能性が"
        u"あります。\r\nその場合は新しいQuorvelを使用してください。\r\n\r\nゲームデータのバージョン:%"
        u"s\r\nQuorvelのバージョン:%s");
    std::string data = versionText(dataVersion), runtime = versionText(kRuntimeDataVersion);
    // The first call only measures and the second writes. A formatting error gives a negative
    // length, which becomes an empty text. The extra byte passed as room is the string's own
    // terminator, where snprintf puts its zero.
    int n = std::snprintf(nullptr, 0, format, data.c_str(), runtime.c_str());
    std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, data.c_str(), runtime.c_str());
    showDataMessageBox(text, translateUiText(u"エラー"));
}

// A "Game.dat" larger than any can be is not read. The game cannot run on without its basic data
// (the restart would only report it missing), so the program ends with the damaged-file message.
[[noreturn]] void failOversizedFile() {
    showDataMessageBox(
        translateUiText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
        translateUiText(u"読み込みエラー"));
    exitOnUnusableData();
}

// A file that cannot be opened, or that ends inside its lists: the load ends, with a message only when
// the caller asked for messages (at start-up, not at the restart's own load).
int reportNotFound(const std::string& path, bool showMessages) {
    if (showMessages) {
        showDataMessageBox(
            formatDataMessage(
                translateUiText(
                    u"基本情報データ %s "
                    u"が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが"
                    u"存在しない。\r\n・暗号化ファイルとQuorvelのバージョンが異なる。"),
                path),
            translateUiText(u"読み込みエラー"));
    }
    // Zero is the loader's failure result, so callers can return this call directly.
    return 0;
}

// The end byte is wrong or lies outside the file: the lists were read whole, but the file is not one
// this program can use.
int reportDamaged() {
    showErrorReport(
        false,
        translateUiText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
        "", "");
    return 0;
}

// Entries past count keep their defaults, so a file with shorter lists still leaves every fixed
// index valid.
template <typename T>
void growTo(std::vector<T>& list, std::int32_t count) {
    if (list.size() < static_cast<std::size_t>(count)) list.resize(static_cast<std::size_t>(count));
}

// Fixes all three arguments to one type, which std::clamp needs; plain int literals at the call
// would not match a 16-bit value.
std::int16_t clampWord(std::int16_t v, std::int16_t low, std::int16_t high) {
    return std::clamp(v, low, high);
}

}  // namespace

GameSettings::GameSettings() {
    setDefaultGameSettings(*this);
}

void setDefaultGameSettings(GameSettings& s) {
    // resize zero-fills only the elements it adds, so on a fresh object words 0 and 19 to 21 stay
    // zero, since nothing below writes them.
    s.settingBytes.resize(35, 0);
    s.settingWords.resize(22, 0);
    s.texts.resize(13);
    s.textsWide.resize(s.texts.size());
    static const std::int8_t kBytes[35] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                                           0,  1, 0, 0, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    std::copy(std::begin(kBytes), std::end(kBytes), s.settingBytes.begin());
    // Words 1 to 14 are seven pairs of equal powers of two: i = 0 sets words 1 and 2 to 1, i = 3
    // sets words 7 and 8 to 8, and i = 6 sets words 13 and 14 to 64.
    for (int i = 0; i <= 6; ++i) {
        s.settingWords[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(1 << i);
        s.settingWords[static_cast<std::size_t>(2 * i + 2)] = static_cast<std::int16_t>(1 << i);
    }
    s.settingWords[15] = 10000;
    s.settingWords[16] = 640;
    s.settingWords[17] = 480;
    s.settingWords[18] = kRuntimeDataVersion;
    s.texts[0] = translateUiText(u"新規ゲーム名");
    for (std::size_t i = 3; i <= 12; ++i) s.texts[i].clear();
}

int loadGameDatFromBuffer(GameSettings& s, std::string& bytes, bool showMessages, const std::string& path) {
    DataFileHeader header = prepareDataFileBody(DataFileKind::GameDat, bytes);
    if (!header.complete) return reportNotFound(path, showMessages);
    s.textsAreUtf8 = header.textsAreUtf8 ? 1 : 0;
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, s.textsAreUtf8);
    c.skip(10);

    std::int32_t n = c.readCount(1);
    growTo(s.settingBytes, n);
    for (std::int32_t i = 0; i < n; ++i) s.settingBytes[static_cast<std::size_t>(i)] = c.readI8();
    std::int8_t encoding = s.settingBytes[17];
    // An encoding below 1 counts as 1. Byte 20 chooses the interface language only for encodings
    // up to 1: encoding 0 gives index 1 and the language of byte 20, while encoding 3 gives index
    // 3 and language 1.
    g_encodingIndex = encoding < 1 ? 1 : encoding;
    setUiLanguage(encoding > 1 ? 1 : s.settingBytes[20]);

    std::int32_t m = c.readCount(4);
    growTo(s.texts, m);
    s.textsWide.resize(s.texts.size());
    for (std::int32_t i = 0; i < m; ++i) s.texts[static_cast<std::size_t>(i)] = c.readString();

    std::int32_t endOffset = c.readI32();
    c.readI32();  // length of the two tables
    std::int32_t k = c.readCount(2);
    growTo(s.settingWords, k);
    for (std::int32_t i = 0; i < k; ++i) s.settingWords[static_cast<std::size_t>(i)] = c.readI16();
    // The check needs an undamaged read. A file with fewer than 19 words leaves word 18 as it was,
    // by default the runtime's own version, which raises no warning.
    if (showMessages && !c.damaged && s.settingWords[18] > kRuntimeDataVersion)
        showNewerDataWarning(s.settingWords[18]);
    c.readI32();  // offsets of the two tables, not used
    c.readI32();
    // Copied before the cursor is closed, so the result does not depend on the state end() leaves.
    const bool readFailed = c.damaged;
    c.end();
    if (readFailed) return reportNotFound(path, showMessages);
    // The offset counts from the start of the buffer, and one below 10 would point into the bytes
    // skipped above. The range test must come before the byte is fetched.
    if (endOffset < 10 || endOffset >= static_cast<std::int64_t>(bytes.size())) return reportDamaged();
    auto endByte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(endOffset)]);
    if (endByte != 0xC2 && endByte != 0xC3) return reportDamaged();

    // From here on the file is accepted and its values are forced into range. Words 1 to 14 become
    // at least 1, whatever was stored.
    for (std::size_t i = 1; i <= 14; ++i) s.settingWords[i] = std::max<std::int16_t>(s.settingWords[i], 1);
    s.settingWords[16] = clampWord(s.settingWords[16], 100, 1920);
    s.settingWords[17] = clampWord(s.settingWords[17], 100, 1440);
    // These bytes ignore the file: 22 to 31 become 1, then 23 becomes 0, so the order of the two
    // statements matters.
    for (std::size_t i = 22; i <= 31; ++i) s.settingBytes[i] = 1;
    s.settingBytes[23] = 0;
    // With byte 21 at zero the stored screen size is replaced by one derived from the tile size in
    // byte 0: 32 gives 640 by 480, and 127 would give 2540 by 1905, cut to 1920 by 1440.
    if (s.settingBytes[21] == 0) {
        // The standard screen of 20 × 15 tiles, kept inside the same limits as stored sizes.
        int tile = s.settingBytes[0];
        s.settingWords[16] = static_cast<std::int16_t>(std::clamp(tile * 20, 100, 1920));
        s.settingWords[17] = static_cast<std::int16_t>(std::clamp(tile * 15, 100, 1440));
    }
    // The default of 10000 survives when the file holds fewer than 16 words. In a file whose texts
    // are not UTF-8, that or a larger stored value becomes 229, which gameDataVersion then
    // returns.
    if (!s.textsAreUtf8 && s.settingWords[15] > 9999) s.settingWords[15] = 229;
    return 1;
}

int loadGameDat(GameSettings& settings, const std::string& path, bool showMessages, const char*) {
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxGameDatBytes);
    // This call does not return, so the next test sees only the remaining failures, which are all
    // reported as not found.
    if (read == WholeFileRead::TooLarge) failOversizedFile();
    if (read != WholeFileRead::Done) return reportNotFound(path, showMessages);
    return loadGameDatFromBuffer(settings, bytes, showMessages, path);
}

// The index is unsigned, so a negative argument turns into a huge one and also yields 0.
int gameSettingByte(size_t index) {
    return index < g_gameSettings.settingBytes.size() ? g_gameSettings.settingBytes[index] : 0;
}

int gameSettingWord(size_t index) {
    return index < g_gameSettings.settingWords.size() ? g_gameSettings.settingWords[index] : 0;
}

// The fallback is static so that the returned reference stays valid. A reference to a real entry
// lasts only until the texts list is resized, as a load may do.
const std::string& gameSettingText(size_t index) {
    static const std::string empty;
    return index < g_gameSettings.texts.size() ? g_gameSettings.texts[index] : empty;
}

int gameDataVersion() {
    return gameSettingWord(15);
}
