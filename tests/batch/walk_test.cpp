// The walk's rules, once for both systems, over a tree in memory: what each path named
// and each entry below it becomes (a file to convert, in which folder and by which name,
// a line that says why not, nothing), loops, the one-file-system rule, version-control
// folders, copies left by an interrupted run, and every failure named with its reason.
#include "batch/fake_listing.hpp"
#include "batch/outcome.hpp"
#include "batch/walk.hpp"
#include "convert/files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the walk found, copied as the pool copies it; the result's texts are read only
// once the walk has ended, as the run reads them.
struct Seen {
    FoundKind kind;
    std::string path;
    std::string leaf;
    // Outlives the folder it came from: describe turns it back into a path after the walk has
    // closed the folder, which works because the fake's descriptors are node indexes.
    int folderFd;
    std::uint64_t serial;
    FileResult result;
};

// Serves the walk twice over: its address is the context handed back to onFound, and its stop flag
// is the one the walk is given to watch.
struct Sink {
    std::vector<Seen> seen;
    std::atomic<bool> stop{false};
    // The default is a count that no list of findings reaches, so a walk runs to its end unless a
    // test sets a smaller one.
    std::size_t stopAfter = SIZE_MAX;
};

void onFound(void* context, const Found& found) {
    auto& sink = *static_cast<Sink*>(context);
    // Path and leaf are copied into strings here, so they do not depend on the walk's own buffers
    // later. A null leaf becomes "", since a std::string cannot be made from a null pointer.
    sink.seen.push_back({found.kind, found.path, found.leaf != nullptr ? found.leaf : "",
                         found.folderFd, found.folderSerial, found.result});
    // Checked after the push, so the finding that reaches the limit is kept: with stopAfter = 4
    // the flag goes up during the fourth call.
    if (sink.seen.size() >= sink.stopAfter) sink.stop = true;
}

// Names rather than numbers go into the expected lines, because the value of an errno constant can
// differ between systems.
const char* errorName(int error) {
    switch (error) {
    case EACCES:
        return "EACCES";
    case ENOENT:
        return "ENOENT";
    case EIO:
        return "EIO";
    case ENAMETOOLONG:
        return "ENAMETOOLONG";
    default:
        return "another error";
    }
}

const char* skipName(SkipReason reason) {
    switch (reason) {
    case SkipReason::symbolicLink:
        return "link";
    case SkipReason::notRegular:
        return "not regular";
    case SkipReason::folder:
        return "folder";
    case SkipReason::otherFileSystem:
        return "on another file system";
    case SkipReason::loop:
        return "loop";
    case SkipReason::leftover:
        return "leftover";
    default:
        return "another reason";
    }
}

// "PATH: in FOLDER #SERIAL as LEAF" for a file, "PATH: skipped as REASON", or
// "PATH: CONTEXT: ERROR".
std::string describe(const Seen& seen) {
    std::string text = seen.path + ": ";
    switch (seen.kind) {
    case FoundKind::file:
        // Looks the folder up in the tree that fakeTree points to, so a test has to describe its
        // findings before it sets fakeTree back to null.
        return text + "in " + fakeFolderPath(seen.folderFd) + " #" + std::to_string(seen.serial) +
               " as " + seen.leaf;
    case FoundKind::skipped:
        return text + "skipped as " + skipName(seen.result.skip);
    case FoundKind::failed:
        // The context is left out when there is none: "tree/missing: ENOENT" has no middle part,
        // while "tree/.git: cannot open folder: EACCES" has one.
        if (seen.result.context != nullptr) text += std::string(seen.result.context) + ": ";
        return text + errorName(seen.result.failure.error);
    }
    return text;
}

FakeNode folder(const char* path) {
    return {path, EntryKind::folder};
}
FakeNode file(const char* path) {
    return {path, EntryKind::regular};
}
// The target is a path from the tree's top, not from the link's own folder, and need not exist:
// tree/dangling.c leads to no node.
FakeNode link(const char* path, const char* target) {
    return {path, EntryKind::link, target};
}

// tree/ to walk, and out/, a file system of its own, which links lead to.
FakeTree fixture() {
    // The order is part of the fixture: it is the order of the expected lines, and several tests
    // cut or change the nodes by index. Nodes 0 to 9 are tree/ without its links, with tree/.git
    // at 4 and its config at 5; 10 to 13 are the links, and 14 to 17 are out/ on device 2.
    FakeTree tree;
    tree.nodes = {
        folder("tree"),
        file("tree/a.c"),
        file("tree/b.py"),
        {"tree/fifo", EntryKind::other},
        folder("tree/.git"),
        file("tree/.git/config"),
        folder("tree/sub"),
        file("tree/sub/c.c"),
        file("tree/sub/.tabulose-0123456789abcdef"),
        file("tree/sub/.tabulose-x.c"),
        link("tree/to-file.c", "out/o.c"),
        link("tree/to-folder", "out"),
        link("tree/up", "tree"),
        link("tree/dangling.c", "out/missing.c"),
        {"out", EntryKind::folder, "", 2},
        {"out/o.c", EntryKind::regular, "", 2},
        {"out/deep", EntryKind::folder, "", 2},
        {"out/deep/d.c", EntryKind::regular, "", 2},
    };
    return tree;
}

// One row of the table: rules fills in a fresh WalkRules, change alters a fresh fixture before the
// walk, and seen lists the lines expected, in the order the walk must report them.
struct Case {
    const char* name;
    std::vector<const char*> paths;
    std::function<void(WalkRules&)> rules;
    std::vector<std::string> seen;
    std::function<void(FakeTree&)> change = nullptr;
};

// Lives as long as the program because rules.includes keeps a pointer to it, not a copy.
std::vector<const char*> cFiles{"*.c"};

void recursive(WalkRules& rules) {
    rules.recursive = true;
}
// Also called from inside other rows' rules, which then add one more setting, such as
// oneFileSystem.
void following(WalkRules& rules) {
    rules.recursive = true;
    rules.followSymlinks = true;
}

// What tree/ holds beside its links, as every walk of it with -r finds it.
const std::vector<std::string> treeFiles = {
    "tree/a.c: in tree #1 as a.c",
    "tree/b.py: in tree #1 as b.py",
    "tree/fifo: skipped as not regular",
    "tree/sub/c.c: in tree/sub #2 as c.c",
    "tree/sub/.tabulose-0123456789abcdef: skipped as leftover",
    "tree/sub/.tabulose-x.c: in tree/sub #2 as .tabulose-x.c",
};

// Takes both lists by value, so treeFiles can be extended for one row and stay unchanged for the
// others.
std::vector<std::string> then(std::vector<std::string> first, std::vector<std::string> rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Built from treeFiles when the program starts. Objects in one source file are initialised from
// top to bottom, so this has to stay below treeFiles and above cases, which copies it.
const std::vector<std::string> wholeTree =
    then(treeFiles, {"tree/to-file.c: skipped as link", "tree/to-folder: skipped as link",
                     "tree/up: skipped as link", "tree/dangling.c: skipped as link"});

// clang-format off
const Case cases[] = {
    {"a tree, its version-control folder left alone", {"tree"}, recursive, wholeTree},
    {"a listing that does not say what its entries are", {"tree"}, recursive, wholeTree,
     [](FakeTree& tree) { for (FakeNode& node : tree.nodes) node.kindListed = false; }},
    {"only what is included, links taken for what they lead to", {"tree"},
     [](WalkRules& rules) { rules.recursive = true; rules.includes = &cFiles; },
     {"tree/a.c: in tree #1 as a.c",
      "tree/sub/c.c: in tree/sub #2 as c.c",
      "tree/sub/.tabulose-0123456789abcdef: skipped as leftover",
      "tree/sub/.tabulose-x.c: in tree/sub #2 as .tabulose-x.c",
      "tree/to-file.c: skipped as link",
      "tree/to-folder: skipped as link",
      "tree/up: skipped as link",
      "tree/dangling.c: skipped as link"}},
    {"a link to a folder named, whatever is included", {"tree/to-folder"},
     [](WalkRules& rules) { rules.recursive = true; rules.includes = &cFiles; },
     {"tree/to-folder: skipped as link"}},
    {"excluded files, folders and copies", {"tree"},
     [](WalkRules& rules) {
         // Static because the rules keep its address after this lambda has returned, and the walk
         // reads it later.
         static std::vector<const char*> excludes{"sub", "*.py", "to-folder", ".tabulose-*"};
         rules.recursive = true;
         rules.excludes = &excludes;
     },
     {"tree/a.c: in tree #1 as a.c",
      "tree/fifo: skipped as not regular",
      "tree/to-file.c: skipped as link",
      "tree/up: skipped as link",
      "tree/dangling.c: skipped as link"}},
    {"version-control folders asked for", {"tree/.git", "tree"},
     [](WalkRules& rules) { rules.recursive = true; rules.versionControl = true; },
     {"tree/.git/config: in tree/.git #1 as config",
      "tree/a.c: in tree #2 as a.c",
      "tree/b.py: in tree #2 as b.py",
      "tree/fifo: skipped as not regular",
      "tree/.git/config: in tree/.git #3 as config",
      "tree/sub/c.c: in tree/sub #4 as c.c",
      "tree/sub/.tabulose-0123456789abcdef: skipped as leftover",
      "tree/sub/.tabulose-x.c: in tree/sub #4 as .tabulose-x.c",
      "tree/to-file.c: skipped as link",
      "tree/to-folder: skipped as link",
      "tree/up: skipped as link",
      "tree/dangling.c: skipped as link"}},
    {"a version-control folder named, or a link to one", {"tree/.git", "tree"},
     [](WalkRules& rules) { rules.recursive = true; rules.includes = &cFiles; },
     {"tree/.git/config.c: in tree/.git #1 as config.c",
      "tree/a.c: in tree #2 as a.c",
      "tree/sub/c.c: in tree/sub #3 as c.c",
      "tree/sub/.tabulose-0123456789abcdef: skipped as leftover",
      "tree/sub/.tabulose-x.c: in tree/sub #3 as .tabulose-x.c"},
     [](FakeTree& tree) {
         // Keeps nodes 0 to 9, which drops the links and out/, so that the only link is the one
         // added below.
         tree.nodes.resize(10);
         tree.nodes[4].path = "tree/.git";
         // Renamed to match *.c: the file is then reported when tree/.git is named itself, and its
         // absence from the walk of tree is due to the folder being passed over, not to the
         // include.
         tree.nodes[5].path = "tree/.git/config.c";
         // No expected line mentions tree/.hg: a link with a version-control folder's name is
         // passed over as silently as such a folder, where another link to a folder would be
         // reported as skipped.
         tree.nodes.push_back(link("tree/.hg", "out"));
         tree.nodes.push_back({"out", EntryKind::folder});
     }},
    {"links followed: files where they are, folders entered, loops left", {"tree"}, following,
     then(treeFiles,
     {"tree/to-file.c: in out #3 as o.c",
      "tree/to-folder/o.c: in out #4 as o.c",
      "tree/to-folder/deep/d.c: in out/deep #5 as d.c",
      "tree/up: skipped as loop",
      "tree/dangling.c: skipped as link"})},
    {"one file system", {"tree"},
     [](WalkRules& rules) { following(rules); rules.oneFileSystem = true; },
     then(treeFiles,
     {"tree/to-file.c: in out #3 as o.c",
      "tree/to-folder: skipped as on another file system",
      "tree/up: skipped as loop",
      "tree/dangling.c: skipped as link"})},
    {"paths named without -r",
     {"tree/a.c", "tree", "tree/missing", "tree/to-file.c", "tree/sub/.tabulose-0123456789abcdef",
      "tree/b.py", "tree/fifo"},
     [](WalkRules& rules) { rules.includes = &cFiles; },
     {"tree/a.c: in tree #1 as a.c",
      "tree: skipped as folder",
      "tree/missing: ENOENT",
      "tree/to-file.c: skipped as link",
      "tree/sub/.tabulose-0123456789abcdef: skipped as leftover"}},
    {"links named and followed", {"tree/to-file.c", "tree/to-folder", "tree/up"},
     [](WalkRules& rules) { rules.followSymlinks = true; },
     {"tree/to-file.c: in out #1 as o.c",
      "tree/to-folder: skipped as folder",
      "tree/up: skipped as folder"}},
    {"a folder that cannot be opened, and one gone or a link since it was listed", {"tree"},
     [](WalkRules& rules) { rules.recursive = true; rules.versionControl = true; },
     {"tree/a.c: in tree #1 as a.c",
      "tree/b.py: in tree #1 as b.py",
      "tree/fifo: skipped as not regular",
      "tree/.git: cannot open folder: EACCES",
      "tree/sub: skipped as link"},
     [](FakeTree& tree) {
         tree.find("tree/.git")->openError = EACCES;
         // The node is still listed as a folder, but opening it fails as opening a link does when
         // links are not followed. The walk must then report a link and not a failure to open.
         tree.find("tree/sub")->openError = ELOOP;
         // Cuts the tree after the lookups above, leaving nodes 0 to 8. tree/sub keeps its
         // children, but none is expected, since the folder never opens.
         tree.nodes.resize(9);
         tree.nodes.push_back(folder("tree/gone"));
         // A folder that is gone by the time it is opened gets no line at all, unlike the EACCES
         // of tree/.git.
         tree.nodes.back().openError = ENOENT;
     }},
    {"a folder that cannot be read, and what cannot be asked", {"tree"},
     [](WalkRules& rules) { following(rules); rules.versionControl = true; },
     {"tree/a.c: in tree #1 as a.c",
      "tree/b.py: EIO",
      "tree/fifo: skipped as not regular",
      "tree/.git: cannot read folder: EIO",
      "tree/sub/c.c: in tree/sub #3 as c.c",
      "tree/sub/.tabulose-0123456789abcdef: skipped as leftover",
      "tree/sub/.tabulose-x.c: in tree/sub #3 as .tabulose-x.c",
      "tree/to-file.c: cannot follow the link: EACCES",
      "tree/to-folder/o.c: in out #4 as o.c",
      "tree/to-folder/deep/d.c: in out/deep #5 as d.c",
      "tree/up: skipped as loop",
      "tree/dangling.c: skipped as link"},
     [](FakeTree& tree) {
         // With its kind unlisted the walk has to ask for it, and that is where lookError takes
         // effect; a listed kind could be used without asking.
         tree.find("tree/b.py")->kindListed = false;
         tree.find("tree/b.py")->lookError = EIO;
         // The folder opens and then fails at its first entry. It has used up serial 2 by then,
         // which is why tree/sub is expected as #3.
         tree.find("tree/.git")->readErrorAfter = 0;
         // Strikes when the link is looked at, before its target, so the line speaks of following
         // the link. No folder is entered for it, and tree/to-folder gets serial 4.
         tree.find("tree/to-file.c")->lookError = EACCES;
         // Listed, and gone before it was asked what it is.
         tree.nodes.push_back({"tree/sub/gone", EntryKind::regular, "", 1, false, ENOENT});
     }},
};
// clang-format on

TEST(Walk, MakesOfEachPathAndEntryWhatItsRulesSay) {
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, because change may cut or rewrite its nodes.
        FakeTree tree = fixture();
        if (row.change) row.change(tree);
        // Set after change has run: from here on descriptors stand for positions in tree.nodes,
        // which must stay put until the findings are described.
        fakeTree = &tree;
        WalkRules rules;
        row.rules(rules);
        Sink sink;
        walkPaths(rules, {row.paths.begin(), row.paths.end()}, onFound, &sink, sink.stop);
        // Holds for the rows with failures too, so a folder whose reading breaks off must be
        // closed like one read to its end.
        EXPECT_EQ(tree.openListings, 0) << "every folder opened is closed";
        std::vector<std::string> seen;
        for (const Seen& one : sink.seen)
            seen.push_back(describe(one));
        EXPECT_EQ(seen, row.seen);
        // The tree goes out of scope at the end of this turn, and the pointer must not outlast it.
        fakeTree = nullptr;
    }
}

// A path longer than a line can name is a failure of its own, named in full; the rest of
// the folder is walked all the same. So is a path named that long.
TEST(Walk, NamesAPathTooLongInFullAndGoesOn) {
    FakeTree tree;
    std::string path = "tree";
    tree.nodes.push_back({path, EntryKind::folder});
    std::string deepest;
    // Each level adds a slash and 250 letters to the 4 of "tree". Level 16 ends at 4 + 16 * 251 =
    // 4020 bytes, and level 17 at 4271.
    for (int level = 1; level <= 17; ++level) {
        path += "/" + std::string(250, static_cast<char>('a' + level));
        tree.nodes.push_back({path, EntryKind::folder});
        if (level == 16) deepest = path;
    }
    // Stands beside the level 17 folder and is listed after it, so its line shows that the walk
    // went on past the failure. Its path of 4024 bytes still fits. Its folder is the seventeenth
    // entered, tree being #1, hence #17.
    tree.nodes.push_back({deepest + "/f.c", EntryKind::regular});
    fakeTree = &tree;
    WalkRules rules;
    rules.recursive = true;
    std::string named(5000, 'n');
    Sink sink;
    walkPaths(rules, {"tree", named.c_str()}, onFound, &sink, sink.stop);
    EXPECT_EQ(tree.openListings, 0);
    std::vector<std::string> seen;
    for (const Seen& one : sink.seen)
        seen.push_back(describe(one));
    // Compared whole, but shown by their length only: each is some four thousand bytes.
    const std::vector<std::string> expected = {path + ": ENAMETOOLONG",
                                               deepest + "/f.c: in " + deepest + " #17 as f.c",
                                               named + ": ENAMETOOLONG"};
    EXPECT_TRUE(seen == expected) << seen.size() << " lines, the first of "
                                  << (seen.empty() ? 0 : seen[0].size()) << " bytes";
    // Pins the length worked out from the loop, so a change to the levels or the names that
    // shortens the path does not go unnoticed.
    EXPECT_EQ(path.size(), 4271u);
    fakeTree = nullptr;
}

// The names this process's own jobs write aside are theirs to speak of; only those of
// other runs are said.
TEST(Walk, SaysNothingOfTheHiddenNamesOfItsOwnJobs) {
    char own[hiddenNameCapacity];
    makeHiddenName(own);
    // Settles first that the name counts as this process's own; otherwise a failure further down
    // could not be told from a wrongly made name.
    ASSERT_TRUE(isOwnHiddenName(own));
    FakeTree tree = fixture();
    // Leaves out the links and out/, so that treeFiles is the whole of what is expected.
    tree.nodes.resize(10);
    tree.nodes.push_back(file("tree/x"));
    // Puts the generated name directly in tree/, as the last node.
    tree.nodes.back().path = std::string("tree/") + own;
    fakeTree = &tree;
    WalkRules rules;
    rules.recursive = true;
    Sink sink;
    walkPaths(rules, {"tree"}, onFound, &sink, sink.stop);
    std::vector<std::string> seen;
    for (const Seen& one : sink.seen)
        seen.push_back(describe(one));
    // The own name adds no line, while tree/sub/.tabulose-0123456789abcdef is still reported as a
    // leftover.
    EXPECT_EQ(seen, treeFiles);
    fakeTree = nullptr;
}

TEST(Walk, EndsOnceAskedToStopAndClosesWhatItOpened) {
    FakeTree tree = fixture();
    fakeTree = &tree;
    WalkRules rules;
    following(rules);
    Sink sink;
    // The fourth finding is tree/sub/c.c, after a.c, b.py and fifo. The stop thus comes in the
    // middle of a nested folder, with entries left there and in tree, and with the second path,
    // out, not yet begun.
    sink.stopAfter = 4;
    walkPaths(rules, {"tree", "out"}, onFound, &sink, sink.stop);
    // Exactly four: after the flag goes up, not even one more finding may be handed over.
    EXPECT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(tree.openListings, 0);
    fakeTree = nullptr;
}

} // namespace
