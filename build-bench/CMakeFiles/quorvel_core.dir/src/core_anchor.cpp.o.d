CMakeFiles/quorvel_core.dir/src/core_anchor.cpp.o: \
 /work/wt/archives/src/core_anchor.cpp /usr/include/stdc-predef.h
