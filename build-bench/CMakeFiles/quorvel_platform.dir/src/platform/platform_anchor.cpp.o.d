CMakeFiles/quorvel_platform.dir/src/platform/platform_anchor.cpp.o: \
 /work/wt/archives/src/platform/platform_anchor.cpp \
 /usr/include/stdc-predef.h
