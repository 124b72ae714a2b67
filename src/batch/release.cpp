// The descriptors of replaced files, closed by threads of their own.
#include "batch/release.hpp"

#include "convert/files.hpp"

namespace {

void runReleaser(Releaser& releaser) {
    std::unique_lock<std::mutex> guard(releaser.lock);
    for (;;) {
        releaser.ready.wait(guard, [&] { return releaser.count > 0 || releaser.ending; });
        if (releaser.count == 0) return;
        int fd = releaser.waiting[releaser.first];
        releaser.first = (releaser.first + 1) % releaseCapacity;
        --releaser.count;
        guard.unlock();
        // The file was read and replaced: what its close says changes nothing.
        [[maybe_unused]] int error = closeFile(fd);
        guard.lock();
    }
}

} // namespace

void startReleaser(Releaser& releaser, unsigned threads) {
    for (unsigned thread = 0; thread < threads; ++thread)
        releaser.threads.emplace_back(runReleaser, std::ref(releaser));
}

void releaseLater(Releaser& releaser, int fd) {
    {
        std::lock_guard<std::mutex> guard(releaser.lock);
        if (releaser.count < releaseCapacity && !releaser.threads.empty()) {
            releaser.waiting[(releaser.first + releaser.count) % releaseCapacity] = fd;
            ++releaser.count;
            releaser.ready.notify_one();
            return;
        }
    }
    [[maybe_unused]] int error = closeFile(fd);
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
