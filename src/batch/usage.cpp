// What --help and --version print.
#include "batch/settings.hpp"

#include <cstdio>

void printBatchHelp() {
    std::fputs(
        "Usage: tabulose-batch [OPTION]... PATH...\n"
        "Convert files in place, turning every run of N spaces into one tab.\n"
        "Each file named, and with -r every regular file under each folder named, is\n"
        "written aside and put over the original only when whole. A file without a run\n"
        "of N spaces is left untouched.\n"
        "\n"
        "  -D, --spaces=N         spaces that make a tab, from 0 to 4294967295 (default 4);\n"
        "                         0 and 1 turn every space into a tab\n"
        "  -r, --recursive        convert the files under each folder named\n"
        "  -k, --keep-date        keep each file's time of last modification and access\n"
        "  -f, --force            convert binary files and files with several hard links\n"
        "                         too, keeping a sparse file's holes\n"
        "      --follow-symlinks  convert the files that symbolic links lead to, and walk\n"
        "                         into linked folders\n"
        "      --one-file-system  stay on the file system of each folder named\n"
        "      --include=GLOB     convert only files whose name matches GLOB\n"
        "      --exclude=GLOB     leave out files and folders whose name matches GLOB\n"
        "      --vcs-folders      walk into version-control folders too (.git, .hg,\n"
        "                         .svn, .bzr, _darcs, CVS)\n"
        "  -j, --jobs=N           convert N files at a time (default: one per processor)\n"
        "  -n, --dry-run          say what would change, and change nothing\n"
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
        "Exit status: 0 when no file failed, 1 when one did, 2 for a wrong command line.\n",
        stdout);
}

void printBatchVersion() {
    std::fputs("tabulose-batch (Tabulose) " TABULOSE_VERSION "\n"
               "Copyright (c) 2026 The Tabulose authors\n"
               "Free software under the MIT licence: there is NO WARRANTY.\n",
               stdout);
}
