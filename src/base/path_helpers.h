#pragma once
// Paths of files that game data reads or writes, folder creation and moves, and the game folder.
#include <string>
#include <string_view>

// The test every file-reading or file-writing command applies to a path from game data. Refused are
// network paths ("//" or two backslashes first), absolute paths (a leading separator), "..", ":" and
// "%" anywhere, and "./" or ".\" anywhere. mode 1 and above also refuses "../" and "..\" (already
// covered by the rules above; kept for callers that pass it).
bool isSafeGamePath(int mode, std::string_view path);

// Creates every folder named by a path from game data before its last separator, below the game folder
// ("\" counts as "/", ".." is removed, an existing folder in another letter case is used), through
// platform::makeDirectoriesInGameFolder: no folder is made outside the game folder, symbolic links
// included. Returns the text after the last separator (the file name).
std::string createGameFolderPath(std::string_view path);

// True for the files that no command may write: a ".dat" or ".project" file in a folder named
// "BasicData" (letters in any case), where the game's own data lies. The name is tested as written
// and, for a name inside the game folder, also as the place it names once symbolic links are
// followed.
bool isProtectedGameDataFile(std::string_view path);

// Moves the files and sub-folders of the source folder into the target folder (created when missing),
// replacing files of the same name; names starting with "." stay. The source folder itself stays,
// empty. 1 on success, 0 when a folder name is empty, the source is missing, the two name the same
// folder (in any letter case), the target lies inside the source, or a move or copy fails. Both folders
// lie in the game folder: every file is read, written and removed through its confined opens, so no
// link leads the move out of it and no named pipe holds it.
int copyDirectoryTree(std::string_view sourceFolder, std::string_view targetFolder);

// The game folder, which stands for the executable's folder, ending in a separator.
std::u16string exeFolderW();
std::string exeFolderUtf8();
