CMakeFiles/quorvel_testsupport.dir/tests/support/support_anchor.cpp.o: \
 /work/wt/archives/tests/support/support_anchor.cpp \
 /usr/include/stdc-predef.h
