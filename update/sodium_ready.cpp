#include "update/sodium_ready.h"

#include <sodium.h>

#include <cstdio>
#include <mutex>

void sodium_ready()
{
    static std::once_flag once;
    // sodium_init fails only when the system has no random source, which
    // hashing and checking signatures do not use.
    std::call_once(once, [] {
        if (sodium_init() < 0) std::fprintf(stderr, "quellport: libsodium has no random source\n");
    });
}
