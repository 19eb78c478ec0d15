// "quellport image FILE": what a firmware file is, without a module: every
// image header it holds, checked, in English words.
#pragma once

// argv[0] is "image"; returns the process exit status: 0 for a sound image,
// 1 for a damaged one, 2 for a file that is no W600/W800 image, a file
// that cannot be read, or wrong arguments.
int image_main(int argc, char** argv);
