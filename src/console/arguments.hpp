// The program's arguments as the portable code reads them.
#pragma once

// The arguments in UTF-8, whatever the system hands the program.
char** programArguments(int argumentCount, char** argumentList);
