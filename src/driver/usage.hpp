// The usage and introduction pages, shown when the program is started without
// arguments; each waits for a key, then the program ends with status 0.
#pragma once

struct Console;
struct Keyboard;

[[noreturn]] void showUsagePages(Console& console, Keyboard& keyboard);
