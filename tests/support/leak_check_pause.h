#pragma once
// What a LeakCheckPause spans is passed over by the leak check of an AddressSanitizer build: for what
// is made once and lives as long as the process (fontconfig's configuration holds parts of its patterns
// by offsets the leak check cannot follow). In other builds it does nothing.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_LEAK_CHECK 1
#endif
#endif

#ifdef QUORVEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
using LeakCheckPause = __lsan::ScopedDisabler;
#else
struct LeakCheckPause {
    LeakCheckPause() {}
};
#endif
