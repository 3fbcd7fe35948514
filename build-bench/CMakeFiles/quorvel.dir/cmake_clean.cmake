file(REMOVE_RECURSE
  "CMakeFiles/quorvel.dir/src/app/main.cpp.o"
  "CMakeFiles/quorvel.dir/src/app/main.cpp.o.d"
  "quorvel"
  "quorvel.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
