// Hot loops built several times for wider vectors, the best one chosen when the program loads.
// Only on x86-64 with gcc, and not under ThreadSanitizer, whose runtime is not ready when the
// choosing functions run at load time (the program would crash before main). clang would want
// the attribute on every declaration too.
#pragma once

#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KIT_CLONES __attribute__((target_clones("avx2", "default")))
#define KIT_CLONES_WIDE __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define KIT_CLONES
#define KIT_CLONES_WIDE
#endif
