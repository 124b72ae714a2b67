// The descriptors of replaced files, closed by threads of their own.
#include "batch/release.hpp"

#include "convert/files.hpp"

namespace {

// Jobs gather descriptors in their own PendingReleases without a lock, releasePending moves them
// into the shared ring under the releaser's lock, and the threads running this loop take them out
// one at a time and close them with the lock given up. What finds no place in the ring, or no
// thread to take it, is closed by the caller. startReleaser must be done before the first
// hand-over and stopReleaser called after the last, since both change the list of threads without
// the lock.
void runReleaser(Releaser& releaser) {
    std::unique_lock<std::mutex> guard(releaser.lock);
    for (;;) {
        releaser.ready.wait(guard, [&] { return releaser.count > 0 || releaser.ending; });
        // An empty ring here means that ending is set; while descriptors still wait, an ending
        // thread goes on closing them.
        if (releaser.count == 0) return;
        int fd = releaser.waiting[releaser.first];
        releaser.first = (releaser.first + 1) % releaseCapacity;
        --releaser.count;
        guard.unlock();
        // The file was read and replaced: what its close says changes nothing.
        [[maybe_unused]] Result closed = closeFile(fd);
        guard.lock();
    }
}

} // namespace

void startReleaser(Releaser& releaser, unsigned threads) {
    for (unsigned thread = 0; thread < threads; ++thread)
        releaser.threads.emplace_back(runReleaser, std::ref(releaser));
}

void releaseLater(PendingReleases& pending, int fd) {
    if (pending.releaser == nullptr) {
        [[maybe_unused]] Result closed = closeFile(fd);
        return;
    }
    if (pending.count == sizeof pending.fds / sizeof *pending.fds) releasePending(pending);
    pending.fds[pending.count++] = fd;
}

void releasePending(PendingReleases& pending) {
    if (pending.count == 0) return;
    Releaser& releaser = *pending.releaser;
    std::size_t handed = 0;
    {
        std::lock_guard<std::mutex> guard(releaser.lock);
        if (!releaser.threads.empty()) {
            for (; handed < pending.count && releaser.count < releaseCapacity; ++handed) {
                // With first at 510 and 3 waiting, places 510, 511 and 0 are taken and the next
                // descriptor goes to 1.
                releaser.waiting[(releaser.first + releaser.count) % releaseCapacity] =
                    pending.fds[handed];
                ++releaser.count;
            }
            if (handed > 0) releaser.ready.notify_one();
        }
    }
    // With 510 waiting and 16 to hand over, 2 went into the ring and 14 are closed here, outside
    // the lock.
    for (std::size_t left = handed; left < pending.count; ++left)
        [[maybe_unused]] Result closed = closeFile(pending.fds[left]);
    pending.count = 0;
}

void stopReleaser(Releaser& releaser) {
    {
        std::lock_guard<std::mutex> guard(releaser.lock);
        releaser.ending = true;
        releaser.ready.notify_all();
    }
    for (std::thread& thread : releaser.threads)
        thread.join();
    releaser.threads.clear();
}
