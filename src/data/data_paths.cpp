/*
 * Defines g_gameDataPath and starts it out as DataFolderPrefix.
 */
#include "data/data_paths.h"

std::string g_gameDataPath = DataFolderPrefix;
