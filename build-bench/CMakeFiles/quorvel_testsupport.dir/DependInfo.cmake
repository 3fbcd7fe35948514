
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/archives/tests/support/archive_builder.cpp" "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_builder.cpp.o" "gcc" "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_builder.cpp.o.d"
  "/work/wt/archives/tests/support/archive_encoders.cpp" "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_encoders.cpp.o" "gcc" "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_encoders.cpp.o.d"
  "/work/wt/archives/tests/support/sample_payloads.cpp" "CMakeFiles/quorvel_testsupport.dir/tests/support/sample_payloads.cpp.o" "gcc" "CMakeFiles/quorvel_testsupport.dir/tests/support/sample_payloads.cpp.o.d"
  "/work/wt/archives/tests/support/support_anchor.cpp" "CMakeFiles/quorvel_testsupport.dir/tests/support/support_anchor.cpp.o" "gcc" "CMakeFiles/quorvel_testsupport.dir/tests/support/support_anchor.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/archives/build-bench/CMakeFiles/quorvel_core.dir/DependInfo.cmake"
  "/work/wt/archives/build-bench/CMakeFiles/quorvel_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
