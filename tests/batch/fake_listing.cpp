// The listing's calls over a FakeTree: names are found by their path from the tree's
// top, a folder's descriptor is its node's number, and an entry's name lives in the
// listing until the next entry or the close, as a real system's does.
#include "batch/fake_listing.hpp"

#include <cerrno>
#include <cstring>

// Answers the walk's calls about folders and entries from the nodes of the tree that fakeTree
// points to, so a test must set it before the first call. A name becomes a path, the path a node,
// and the node's index a descriptor, which turns back into a path when a later name is given
// relative to an open folder. Because descriptors are indexes, nodes must not be moved, added or
// removed between an open and the use of its descriptor. Successful opens add to openListings and
// closeListing takes away, which lets a test check that they balance.
FakeTree* fakeTree = nullptr;

namespace {

// Just below firstFd, so no node's number can equal it: node 0 is 100, node 6 is 106.
constexpr int topFd = 99; // the folder the paths start from
constexpr int firstFd = 100;

struct FakeListing {
    std::string path;
    std::size_t next = 0; // the node to look at next
    int listed = 0;
    std::string current = {}; // the entry's name, gone with the next one
};

// Takes the index by pointer subtraction, so the node must lie in fakeTree->nodes itself; a copy
// would give a meaningless number.
int fdOf(const FakeNode* node) {
    if (node == nullptr) return topFd;
    return firstFd + static_cast<int>(node - fakeTree->nodes.data());
}

std::string folderPathOf(const ListedFolder& folder) {
    return fakeFolderPath(folder.fd);
}

std::string pathOf(const WalkName& name) {
    if (name.folder == nullptr) return name.path;
    std::string folder = folderPathOf(*name.folder);
    return folder == "." ? name.leaf : folder + "/" + name.leaf;
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The node a path leads to, through links when follow; null with the reason in error.
FakeNode* resolve(const std::string& path, bool follow, int& error) {
    FakeNode* node = fakeTree->find(path);
    // Follows at most eight links; a ninth in a row gives ELOOP, so links that lead to each other
    // end too. Only the last name is followed, as the whole path is looked up as one string.
    for (int hops = 0; node != nullptr && follow && node->kind == EntryKind::link; ++hops) {
        if (hops == 8) {
            error = ELOOP;
            return nullptr;
        }
        if (node->lookError != 0) break;
        node = fakeTree->find(node->target);
    }
    if (node == nullptr) {
        error = ENOENT;
        return nullptr;
    }
    if (node->lookError != 0) {
        error = node->lookError;
        return nullptr;
    }
    return node;
}

bool isChildOf(const FakeNode& node, const std::string& folder) {
    return parentOf(node.path) == folder && node.path != folder;
}

Result openFolderAt(const std::string& path, ListedFolder& folder) {
    if (path != "." && fakeTree->find(path) == nullptr) return systemFailure(ENOENT);
    folder.fd = path == "." ? topFd : fdOf(fakeTree->find(path));
    ++fakeTree->openListings;
    return succeeded;
}

} // namespace

FakeNode* FakeTree::find(const std::string& path) {
    for (FakeNode& node : nodes)
        if (node.path == path) return &node;
    return nullptr;
}

std::string fakeFolderPath(int fd) {
    if (fd == topFd) return ".";
    if (fd < firstFd || fd - firstFd >= static_cast<int>(fakeTree->nodes.size())) return "?";
    return fakeTree->nodes[static_cast<std::size_t>(fd - firstFd)].path;
}

char pathSeparator() {
    return '/';
}

std::size_t lastPartAt(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

EntryFacts lookAt(const WalkName& name, bool follow) {
    EntryFacts facts;
    FakeNode* node = resolve(pathOf(name), follow, facts.error);
    if (node == nullptr) return facts;
    facts.kind = node->kind;
    facts.device = node->device;
    // A node's number serves as its inode, so tree and a followed tree/up give the same device and
    // inode.
    facts.inode = static_cast<std::uint64_t>(fdOf(node));
    return facts;
}

Result openListing(const WalkName& name, bool follow, ListedFolder& folder, EntryFacts& facts,
                   ListedEntry&) {
    int error = 0;
    FakeNode* node = resolve(pathOf(name), false, error);
    if (node != nullptr && node->kind == EntryKind::link) {
        if (!follow) return systemFailure(ELOOP);
        node = resolve(node->path, true, error);
    }
    if (node == nullptr) return systemFailure(error);
    if (node->openError != 0) return systemFailure(node->openError);
    if (node->kind != EntryKind::folder) return systemFailure(ENOTDIR);
    folder.fd = fdOf(node);
    // Keeps the resolved path, so a link to out lists the children of out. Freed in closeListing.
    folder.listing = new FakeListing{node->path};
    ++fakeTree->openListings;
    facts.kind = EntryKind::folder;
    facts.device = node->device;
    facts.inode = static_cast<std::uint64_t>(folder.fd);
    return succeeded;
}

Result nextEntry(ListedFolder& folder, ListedEntry& entry) {
    auto& listing = *static_cast<FakeListing*>(folder.listing);
    const FakeNode& self = *fakeTree->find(listing.path);
    // Never true for -1, since listed starts at 0; a 0 fails the first read.
    if (self.readErrorAfter == listing.listed) return systemFailure(EIO);
    for (; listing.next < fakeTree->nodes.size(); ++listing.next) {
        const FakeNode& node = fakeTree->nodes[listing.next];
        if (!isChildOf(node, listing.path)) continue;
        // The return skips the loop's own step, so without this the same entry would come again.
        ++listing.next;
        ++listing.listed;
        listing.current = node.path.substr(listing.path.size() + 1);
        entry.name = listing.current.c_str();
        entry.kind = node.kindListed ? node.kind : EntryKind::unknown;
        return succeeded;
    }
    entry.name = nullptr;
    return succeeded;
}

Result openFolderOf(const char* path, ListedFolder& folder) {
    return openFolderAt(parentOf(path), folder);
}

void closeListing(ListedFolder& folder) {
    // openFolderAt sets fd and no listing, so either one marks an open folder to count down.
    if (folder.listing != nullptr || folder.fd >= 0) --fakeTree->openListings;
    delete static_cast<FakeListing*>(folder.listing);
    folder = ListedFolder{};
}

const char* openingName(const WalkName& name) {
    return name.leaf;
}

Result followLink(const WalkName& link, ListedFolder& folder, char (&target)[linkTargetCapacity]) {
    int error = 0;
    FakeNode* node = resolve(pathOf(link), true, error);
    if (node == nullptr) return systemFailure(error);
    Result opened = openFolderAt(parentOf(node->path), folder);
    if (!opened) return opened;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the leaf.
    std::string leaf = node->path.substr(node->path.rfind('/') + 1);
    std::memcpy(target, leaf.c_str(), leaf.size() + 1);
    return succeeded;
}
