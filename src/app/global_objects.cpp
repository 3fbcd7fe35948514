// The globals of static storage whose construction order matters, defined in one translation unit so
// that they are constructed in this order (and destroyed in the reverse order at exit). Constructors
// further down may read the objects above them: the game-system state's reset reads the settings.
//
// Plain globals of built-in type are constant-initialised where they are declared and need no place
// here (the locale-name table EncodingLocaleNames is such a constant table). The objects of the
// picture and save subsystems join this list, at their places, when those subsystems are built.
#include "base/shared_globals.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/error_report.h"
#include "app/game_ini.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_names.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "data/tileset.h"
#include "map/game_player.h"
#include "map/map_seams.h"
#include "map/map_state.h"
#include "net/download_job.h"
#include "picture/mask_history.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "runner/event_runner.h"
#include "save/save_manager.h"
#include "sound/sound_length_question.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "text/font_cache.h"

// The error report's box and log, installed before any object below is built.
static const bool s_errorReportInstalled = (installErrorReportBox(), true);

int g_debugOptions = 0;
int g_midiAvailable = 0;

std::string g_exeFolder;
std::string g_gameDataPath;
std::vector<std::u16string> g_privateFontFiles;
std::string g_commandLine;
std::set<int32_t> g_pictureWatchSet;
std::set<int32_t> g_valWatchSet;
std::string g_proxyHost;
std::string g_proxyPort;
std::vector<std::string> g_preloadedArchives;
std::map<std::string, int> g_commonEventNameIndex;
std::map<std::string, int> g_callByNameCache;
std::array<DbNameIndex, 3> g_dbTypeNameIndex;
std::array<std::vector<DbNameIndex>, 3> g_dbDataNameIndex;
std::array<std::vector<DbNameIndex>, 3> g_dbItemNameIndex;
std::vector<std::vector<int32_t>> g_variableDbInitialItemClasses;
std::vector<std::vector<int32_t>> g_variableDbInitialItemDefaults;
DebugLog g_debugLogText;
ReplayRecorder g_replayRecorder;
// Built before the common events and databases exist; the restart sizes it once they are loaded.
Game_VariableStore g_variableStore{Game_VariableStore::Unloaded{}};
std::string DataFolderPrefix = "Data/";
std::string ArchiveExtension = ".zelk";
ImageCache g_imageCache;
GameSettings g_gameSettings;
Database g_systemDatabase;
Database g_userDatabase;
Database g_variableDatabase;
std::vector<CommonEvent> g_commonEvents(1);
std::vector<Tileset> g_tilesets = initTilesetList();
Game_MapState g_mapState;
Game_Player g_player;
// The map answers the interpreter's character and runner seams from here on.
static const bool s_mapSeamsInstalled = (installMapSeams(), true);
std::vector<int32_t> g_variableDbInitialRowCounts;
GameSystemState g_gameSystemState;
// The main event runner belongs with the game-system state, right after it.
EventRunner g_mainEventRunner;
SceneControl g_sceneControl;
// The sound manager's two file caches come first: its constructor empties them.
std::map<std::string, int32_t> g_bgmFileCache;
std::map<std::string, int32_t> g_seFileCache;
SoundManager g_soundManager;
SoundLengthQuestions g_soundLengthQuestions;
FontCache g_fontCache;
// The picture image cache, the mask history, then the picture list.
std::vector<std::string> g_pictureImageNames;
std::vector<int32_t> g_pictureImageHandles;
std::vector<std::vector<int32_t>> g_pictureImageCells;
std::vector<int32_t> g_pictureImageDivX;
std::vector<int32_t> g_pictureImageDivY;
std::vector<int32_t> g_pictureImageCellWidths;
std::vector<int32_t> g_pictureImageCellHeights;
std::vector<int32_t> g_pictureImageWidths;
std::vector<int32_t> g_pictureImageHeights;
std::vector<int32_t> g_pictureImageFlags;
std::map<std::string, int32_t> g_releasedImageNames;
std::map<std::string, int32_t> g_releasedImageOwners;
MaskHistory g_maskHistory;
PictureList g_pictureList;
// Every save goes through the one save manager; the restart replaces it by a new one.
SaveManager g_saveManager;
// The download job lives across restarts until exit; destroyed first, it waits for a worker it told to
// stop while everything that worker calls still exists.
DownloadJob g_downloadJob;
