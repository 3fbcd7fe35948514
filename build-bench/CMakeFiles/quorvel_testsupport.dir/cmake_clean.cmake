file(REMOVE_RECURSE
  "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_builder.cpp.o"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_builder.cpp.o.d"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_encoders.cpp.o"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/archive_encoders.cpp.o.d"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/sample_payloads.cpp.o"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/sample_payloads.cpp.o.d"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/support_anchor.cpp.o"
  "CMakeFiles/quorvel_testsupport.dir/tests/support/support_anchor.cpp.o.d"
  "libquorvel_testsupport.a"
  "libquorvel_testsupport.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel_testsupport.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
