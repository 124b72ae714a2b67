// What --help and --version print.
#include "batch/settings.hpp"

#include <cstdio>

// Writes two fixed texts to standard output, independent of each other and of the settings read so
// far. The figures in the help are typed in by hand, so they must be changed together with the
// code they describe: the default of 4 is spacesPerTab in BatchSettings, the 5 jobs of --check are
// checkJobs, and 4294967295 is the UINT32_MAX that readBatchOptions accepts for -D. Neither
// function returns a status, so a caller learns nothing here of a failed write.
void printBatchHelp() {
    // The adjacent literals join into one string, and fputs adds no line break, so each line
    // carries its own. A new option needs its line here as well as its entry in longOptions, its
    // case in readBatchOptions and, for a letter, its place in the getopt_long string. Keep -z
    // right after --check, because "those names" refers to the names --check prints. The folders
    // listed under --vcs-folders repeat the list in isVersionControlFolder.
    std::fputs(
        "Usage: tabulose-batch [OPTION]... PATH...\n"
        "  or:  tabulose-batch [OPTION]... --files0-from=FILE\n"
        "Convert files in place, turning every run of N spaces into one tab.\n"
        "Each file named, and with -r every regular file under each folder named, is\n"
        "written aside and put over the original only when whole. A file without a run\n"
        "of N spaces is left untouched. A PATH of - converts standard input to\n"
        "standard output.\n"
        "\n"
        "  -D, --spaces=N         spaces that make a tab, from 0 to 4294967295 (default 4);\n"
        "                         0 and 1 turn every space into a tab\n"
        "      --leading          convert only the runs in each line's indentation, the\n"
        "                         spaces and tabs before its first other byte\n"
        "      --editorconfig     let each file's .editorconfig decide: where it says\n"
        "                         indent_style = tab, indentation only, with N from\n"
        "                         indent_size or tab_width (else 4); others are left\n"
        "  -r, --recursive        convert the files under each folder named\n"
        "  -k, --keep-date        keep each file's time of last modification and access\n"
        "  -f, --force            convert binary files and files with several hard links\n"
        "                         too, keeping a sparse file's holes\n"
        "      --follow-symlinks  convert the files that symbolic links lead to, and walk\n"
        "                         into linked folders\n"
        "      --one-file-system  stay on the file system of each folder named\n"
        "      --include=GLOB     convert only files whose name matches GLOB\n"
        "      --exclude=GLOB     leave out files and folders whose name matches GLOB\n"
        "                         (a GLOB with a / is matched against the path below\n"
        "                         the folder named, as in .gitignore)\n"
        "      --files0-from=FILE convert the files named in FILE, each ended by a NUL\n"
        "                         byte (- for standard input); folders only with -r\n"
        "      --vcs-folders      walk into version-control folders too (.git, .hg,\n"
        "                         .svn, .bzr, _darcs, CVS)\n"
        "  -j, --jobs=N           convert N files at a time (default: one per processor;\n"
        "                         with --check at most 5)\n"
        "  -n, --dry-run          say what would change, and change nothing\n"
        "      --check            change nothing; name each file that would change on\n"
        "                         standard output, one a line, and exit with 1 if any\n"
        "  -z, --null             end those names with a NUL byte, not a line break\n"
        "  -q, --quiet            report failures only\n"
        "  -v, --verbose          report every file\n"
        "      --help             show this help and exit\n"
        "      --version          show the version and exit\n"
        "\n"
        "Binary files (a NUL byte anywhere, sparse files too), symbolic links and files\n"
        "with several hard links are skipped with a line on standard error, and so is a\n"
        "hidden .tabulose- copy that an interrupted run left, which is never removed.\n"
        "Version-control folders are left alone unless named or asked for. --include\n"
        "and --exclude may be given more than once.\n"
        "\n"
        "Exit status: 0 when no file failed, 1 when one did (or with --check, when one\n"
        "would change), 2 for a wrong command line.\n",
        stdout);
}

void printBatchVersion() {
    // TABULOSE_VERSION has to be a macro that expands to a string literal, because it is joined
    // with its neighbours at compile time: defined as "1.2" it gives "tabulose-batch (Tabulose)
    // 1.2", while a bare 1.2 would not compile.
    std::fputs("tabulose-batch (Tabulose) " TABULOSE_VERSION "\n"
               "Copyright (c) 2026 The Tabulose authors\n"
               "Free software under the MIT licence: there is NO WARRANTY.\n",
               stdout);
}
