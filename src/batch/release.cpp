// The descriptors of replaced files, closed by threads of their own.
#include "batch/release.hpp"

#include "convert/files.hpp"

namespace {

// The file was read and replaced: what its close says changes nothing for it.
void closeNow(Releaser* releaser, const Released& file) {
    [[maybe_unused]] Result closed = closeFile(file.fd);
    // Given back only after the close, so roomHeld still counts a file while its close is under
    // way.
    if (releaser != nullptr) releaser->roomHeld->fetch_sub(file.room, std::memory_order_relaxed);
}

void runReleaser(Releaser& releaser) {
    std::unique_lock<std::mutex> guard(releaser.lock);
    for (;;) {
        releaser.ready.wait(guard, [&] { return releaser.count > 0 || releaser.ending; });
        // Ending alone does not end the thread: it leaves once nothing waits, so files already
        // handed over are still closed.
        if (releaser.count == 0) return;
        Released file = releaser.waiting[releaser.first];
        releaser.first = (releaser.first + 1) % releaser.capacity;
        --releaser.count;
        guard.unlock();
        closeNow(&releaser, file);
        guard.lock();
    }
}

// Room for the file among those waiting, within the bound.
bool holdRoom(Releaser& releaser, std::uint64_t room) {
    // Added first and checked after, so two jobs cannot both pass on the same old sum. With 10 MiB
    // held, a 7 MiB file makes 17, over the 16 allowed, and takes its 7 back.
    std::uint64_t held = releaser.roomHeld->fetch_add(room, std::memory_order_relaxed);
    if (held + room <= releaseRoom) return true;
    releaser.roomHeld->fetch_sub(room, std::memory_order_relaxed);
    return false;
}

} // namespace

void startReleaser(Releaser& releaser, unsigned threads) {
    // Without threads releaseLater closes at once, so the ring's remainder by a capacity of zero
    // is never computed.
    if (releaser.capacity == 0) return;
    for (unsigned thread = 0; thread < threads; ++thread)
        releaser.threads.emplace_back(runReleaser, std::ref(releaser));
}

void releaseLater(PendingReleases& pending, int fd, std::uint64_t room) {
    Releaser* releaser = pending.releaser;
    if (releaser == nullptr || releaser->threads.empty() || pending.most == 0 ||
        !holdRoom(*releaser, room)) {
        [[maybe_unused]] Result closed = closeFile(fd);
        return;
    }
    if (pending.count == pending.most) releasePending(pending);
    pending.files[pending.count++] = {fd, room};
}

void releasePending(PendingReleases& pending) {
    if (pending.count == 0) return;
    Releaser& releaser = *pending.releaser;
    std::size_t handed = 0;
    {
        std::lock_guard<std::mutex> guard(releaser.lock);
        for (; handed < pending.count && releaser.count < releaser.capacity; ++handed) {
            // The ring wraps: with capacity 8, first 6 and count 3, the place is 9 % 8 = 1.
            std::size_t place = (releaser.first + releaser.count) % releaser.capacity;
            releaser.waiting[place] = pending.files[handed];
            ++releaser.count;
        }
        if (handed > 0) releaser.ready.notify_one();
    }
    // Closed outside the lock, so a slow close holds up only this job.
    for (std::size_t left = handed; left < pending.count; ++left)
        closeNow(&releaser, pending.files[left]);
    pending.count = 0;
}

// Jobs must call releasePending before this: files handed over after the threads end would stay in
// the ring unclosed.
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
