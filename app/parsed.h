// How the parse of a headless command's arguments ended.
#pragma once

// refused: the reason has been said on standard error.
enum class Parsed { run, help, refused };
