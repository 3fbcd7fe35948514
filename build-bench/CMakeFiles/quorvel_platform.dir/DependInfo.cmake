
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/archives/src/platform/clipboard.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/clipboard.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/clipboard.cpp.o.d"
  "/work/wt/archives/src/platform/clock.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/clock.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/clock.cpp.o.d"
  "/work/wt/archives/src/platform/events.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/events.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/events.cpp.o.d"
  "/work/wt/archives/src/platform/files.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/files.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/files.cpp.o.d"
  "/work/wt/archives/src/platform/gamepad.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/gamepad.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/gamepad.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/blend.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/blend.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/blend.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/draw_core.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/draw_core.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/draw_core.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/graphics.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/graphics_draw.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_draw.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_draw.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/graphics_filter.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_filter.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_filter.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/graphics_mask.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_mask.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_mask.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/graphics_state.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_state.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/graphics_state.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/image_codec.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/image_codec.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/image_codec.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/present_hook.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/present_hook.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/present_hook.cpp.o.d"
  "/work/wt/archives/src/platform/graphics/shapes.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/shapes.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/graphics/shapes.cpp.o.d"
  "/work/wt/archives/src/platform/input.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/input.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/input.cpp.o.d"
  "/work/wt/archives/src/platform/input_scan_table.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/input_scan_table.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/input_scan_table.cpp.o.d"
  "/work/wt/archives/src/platform/message_box.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/message_box.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/message_box.cpp.o.d"
  "/work/wt/archives/src/platform/platform_anchor.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/platform_anchor.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/platform_anchor.cpp.o.d"
  "/work/wt/archives/src/platform/system_info.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/system_info.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/system_info.cpp.o.d"
  "/work/wt/archives/src/platform/text_conversion.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/text_conversion.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/text_conversion.cpp.o.d"
  "/work/wt/archives/src/platform/text_input.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/text_input.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/text_input.cpp.o.d"
  "/work/wt/archives/src/platform/window.cpp" "CMakeFiles/quorvel_platform.dir/src/platform/window.cpp.o" "gcc" "CMakeFiles/quorvel_platform.dir/src/platform/window.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
