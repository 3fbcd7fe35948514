// The soundfont of the MIDI library: a game soundfont that is a named pipe, a link out of the game
// folder, or damaged, is named in a message and the system's soundfont plays instead; nothing opens a
// soundfont by name, and the libraries print nothing of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "base/error_report.h"
#include "sound/midi_library.h"
#include "uitext/ui_text.h"

namespace {

// Gives the first listed path that is a regular file, or an empty string when none is; both tests
// assert on that. It reads the same list that SystemSoundFonts replaces, so call it before one is
// constructed.
std::string systemSoundFont() {
    for (const std::string& path : systemSoundFontPaths())
        if (std::filesystem::is_regular_file(path)) return path;
    return std::string();
}

// The buffer is cut to what the read delivered, so a file shorter than `count` comes back whole
// and one that cannot be opened gives an empty string.
std::string firstBytes(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The system soundfont list for one test.
struct SystemSoundFonts {
    // `saved` copies the list before the body overwrites it; the destructor puts it back even when
    // a failed ASSERT leaves the test early.
    explicit SystemSoundFonts(std::vector<std::string> paths) : saved(systemSoundFontPaths()) {
        systemSoundFontPaths() = std::move(paths);
    }
    ~SystemSoundFonts() { systemSoundFontPaths() = saved; }
    std::vector<std::string> saved;
};

TEST(SoundFont, AGameSoundFontThatCannotBeUsedIsNamedAndTheSystemsPlaysInstead) {
    const std::string system = systemSoundFont();
    ASSERT_FALSE(system.empty()) << "scripts/install-deps installs a General MIDI soundfont";
    const std::string refusal = gameFolderRefusalText();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing and get the folder
        // and the system soundfont's path as arguments.
        void (*make)(const ScratchFolder& folder, const std::string& system);
        bool systemFontThere;  // else nothing can play, whatever was followed
        bool refusedForItsPlace;
    };
    const std::vector<Case> cases = {
        {"a named pipe",
         [](const ScratchFolder& folder, const std::string&) {
             // No writer ever opens this pipe, so a plain blocking open for reading would hang the
             // test.
             ASSERT_EQ(mkfifo((folder / "Music.sf2").c_str(), 0600), 0);
         },
         true, false},
        {"a link out of the game folder to a good soundfont",
         [](const ScratchFolder& folder, const std::string& system) {
             // The target is a good soundfont and this case's system list is empty, so a link that
             // was followed would show as a library that opened.
             std::filesystem::create_symlink(system, folder / "Music.sf2");
         },
         false, true},
        {"a damaged file",
         [](const ScratchFolder& folder, const std::string&) {
             folder.write("Music.sf2", "not a soundfont");
         },
         true, false},
        {"an empty file",
         [](const ScratchFolder& folder, const std::string&) { folder.write("Music.sf2", ""); }, true, false},
        {"a soundfont cut short",
         [](const ScratchFolder& folder, const std::string& system) {
             // The start of a real soundfont, so the file begins correctly and fails only further
             // in.
             folder.write("Music.sf2", firstBytes(system, 100000));
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        c.make(folder, system);
        // Lives for one iteration, so each case starts again from the real list.
        SystemSoundFonts fonts(c.systemFontThere ? std::vector<std::string>{system}
                                                 : std::vector<std::string>{});
        testing::internal::CaptureStderr();
        const bool opened = openMidiLibrary(folder.path());
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.systemFontThere);
        EXPECT_EQ(g_ggs4Functions.play != nullptr, c.systemFontThere);
        closeMidiLibrary();
        // All that is printed is the message naming the file (headless, a message box goes to stderr).
        std::string expected = "[";
        // The link case expects "[title] ", the refusal, a line break, then "Music.sf2"; the other
        // cases go straight from "[title] " to the name.
        expected.append(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした")).append("] ");
        if (c.refusedForItsPlace) expected.append(refusal).append("\n");
        EXPECT_EQ(shown, expected.append("Music.sf2\n"));
    }
}

TEST(SoundFont, TheGamesOwnSoundFontIsUsedSilentlyAndNoSoundFontMeansNoLibrary) {
    const std::string system = systemSoundFont();
    ASSERT_FALSE(system.empty());
    ScratchFolder folder;
    std::filesystem::copy_file(system, folder / "Own.sf2");
    {
        // With no system soundfont listed, only Own.sf2 can make the open succeed.
        SystemSoundFonts fonts({});
        testing::internal::CaptureStderr();
        EXPECT_TRUE(openMidiLibrary(folder.path()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        closeMidiLibrary();
    }
    std::filesystem::remove(folder / "Own.sf2");
    // The list is not empty here, but its one path does not exist, and the folder's own soundfont
    // is gone.
    SystemSoundFonts fonts({folder / "missing.sf2"});
    EXPECT_FALSE(openMidiLibrary(folder.path()));
    EXPECT_EQ(g_ggs4Functions.play, nullptr);
}

}  // namespace
