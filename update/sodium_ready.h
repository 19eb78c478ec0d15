// libsodium wants its set-up once before any other call of it.
#pragma once

void sodium_ready();
