
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/archives/src/app/base64.cpp" "CMakeFiles/quorvel_core.dir/src/app/base64.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/base64.cpp.o.d"
  "/work/wt/archives/src/app/encoding.cpp" "CMakeFiles/quorvel_core.dir/src/app/encoding.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/encoding.cpp.o.d"
  "/work/wt/archives/src/app/error_report.cpp" "CMakeFiles/quorvel_core.dir/src/app/error_report.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/error_report.cpp.o.d"
  "/work/wt/archives/src/app/file_helpers.cpp" "CMakeFiles/quorvel_core.dir/src/app/file_helpers.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/file_helpers.cpp.o.d"
  "/work/wt/archives/src/app/game_random.cpp" "CMakeFiles/quorvel_core.dir/src/app/game_random.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/game_random.cpp.o.d"
  "/work/wt/archives/src/app/key_codes.cpp" "CMakeFiles/quorvel_core.dir/src/app/key_codes.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/key_codes.cpp.o.d"
  "/work/wt/archives/src/app/main_globals.cpp" "CMakeFiles/quorvel_core.dir/src/app/main_globals.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/main_globals.cpp.o.d"
  "/work/wt/archives/src/app/path_helpers.cpp" "CMakeFiles/quorvel_core.dir/src/app/path_helpers.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/path_helpers.cpp.o.d"
  "/work/wt/archives/src/app/replay_recorder.cpp" "CMakeFiles/quorvel_core.dir/src/app/replay_recorder.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/replay_recorder.cpp.o.d"
  "/work/wt/archives/src/app/string_helpers.cpp" "CMakeFiles/quorvel_core.dir/src/app/string_helpers.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/app/string_helpers.cpp.o.d"
  "/work/wt/archives/src/core_anchor.cpp" "CMakeFiles/quorvel_core.dir/src/core_anchor.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/core_anchor.cpp.o.d"
  "/work/wt/archives/src/data/archive_access.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_access.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_access.cpp.o.d"
  "/work/wt/archives/src/data/archive_aware_stream.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_aware_stream.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_aware_stream.cpp.o.d"
  "/work/wt/archives/src/data/archive_file.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_file.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_file.cpp.o.d"
  "/work/wt/archives/src/data/archive_find.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_find.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_find.cpp.o.d"
  "/work/wt/archives/src/data/archive_format.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_format.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_format.cpp.o.d"
  "/work/wt/archives/src/data/archive_stream.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_stream.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_stream.cpp.o.d"
  "/work/wt/archives/src/data/archive_table.cpp" "CMakeFiles/quorvel_core.dir/src/data/archive_table.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/archive_table.cpp.o.d"
  "/work/wt/archives/src/data/data_location.cpp" "CMakeFiles/quorvel_core.dir/src/data/data_location.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/data_location.cpp.o.d"
  "/work/wt/archives/src/data/disk_path.cpp" "CMakeFiles/quorvel_core.dir/src/data/disk_path.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/disk_path.cpp.o.d"
  "/work/wt/archives/src/data/disk_stream.cpp" "CMakeFiles/quorvel_core.dir/src/data/disk_stream.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/disk_stream.cpp.o.d"
  "/work/wt/archives/src/data/file_layer.cpp" "CMakeFiles/quorvel_core.dir/src/data/file_layer.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/file_layer.cpp.o.d"
  "/work/wt/archives/src/data/huffman_codec.cpp" "CMakeFiles/quorvel_core.dir/src/data/huffman_codec.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/huffman_codec.cpp.o.d"
  "/work/wt/archives/src/data/lz_codec.cpp" "CMakeFiles/quorvel_core.dir/src/data/lz_codec.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/data/lz_codec.cpp.o.d"
  "/work/wt/archives/src/interp/system_value_links.cpp" "CMakeFiles/quorvel_core.dir/src/interp/system_value_links.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/interp/system_value_links.cpp.o.d"
  "/work/wt/archives/src/interp/system_values.cpp" "CMakeFiles/quorvel_core.dir/src/interp/system_values.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/interp/system_values.cpp.o.d"
  "/work/wt/archives/src/picture/game_state_links.cpp" "CMakeFiles/quorvel_core.dir/src/picture/game_state_links.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/picture/game_state_links.cpp.o.d"
  "/work/wt/archives/src/picture/game_system_state.cpp" "CMakeFiles/quorvel_core.dir/src/picture/game_system_state.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/picture/game_system_state.cpp.o.d"
  "/work/wt/archives/src/picture/game_system_state_effects.cpp" "CMakeFiles/quorvel_core.dir/src/picture/game_system_state_effects.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/picture/game_system_state_effects.cpp.o.d"
  "/work/wt/archives/src/picture/scene_control.cpp" "CMakeFiles/quorvel_core.dir/src/picture/scene_control.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/picture/scene_control.cpp.o.d"
  "/work/wt/archives/src/picture/scene_control_kit.cpp" "CMakeFiles/quorvel_core.dir/src/picture/scene_control_kit.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/picture/scene_control_kit.cpp.o.d"
  "/work/wt/archives/src/save/save_cursor.cpp" "CMakeFiles/quorvel_core.dir/src/save/save_cursor.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/save/save_cursor.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_dictionary.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_dictionary.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_dictionary.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_english_data_interp.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_data_interp.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_data_interp.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_english_scene_media.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_scene_media.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_scene_media.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_english_shell.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_shell.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_english_shell.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_keys_data.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_data.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_data.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_keys_interp.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_interp.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_interp.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_keys_media.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_media.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_media.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_keys_scene.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_scene.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_scene.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_keys_shell.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_shell.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_keys_shell.cpp.o.d"
  "/work/wt/archives/src/uitext/ui_text_tables.cpp" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_tables.cpp.o" "gcc" "CMakeFiles/quorvel_core.dir/src/uitext/ui_text_tables.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/archives/build-bench/CMakeFiles/quorvel_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
