file(REMOVE_RECURSE
  "CMakeFiles/bench_archive_decode.dir/bench/archive_decode.cpp.o"
  "CMakeFiles/bench_archive_decode.dir/bench/archive_decode.cpp.o.d"
  "bench_archive_decode"
  "bench_archive_decode.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/bench_archive_decode.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
