// Reading /proc on Linux.
#include "processes.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

int childProcess(int pid) {
    std::string id = std::to_string(pid);
    std::ifstream children("/proc/" + id + "/task/" + id + "/children");
    int child = 0;
    children >> child;
    return child;
}

char processState(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The name in parentheses may hold anything; the state follows the last of them.
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

long long fileOffset(int pid, const std::string& name) {
    namespace fs = std::filesystem;
    const std::string process = "/proc/" + std::to_string(pid);
    const std::string ending = "/" + name;
    std::error_code error;
    // The process may close files or end meanwhile: every step may fail, and none throws.
    for (fs::directory_iterator fd(process + "/fd", error), end; !error && fd != end;
         fd.increment(error)) {
        std::error_code gone;
        std::string target = fs::read_symlink(fd->path(), gone).string();
        if (gone || target.size() < ending.size() ||
            target.compare(target.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        std::ifstream info(process + "/fdinfo/" + fd->path().filename().string());
        std::string field;
        long long position = -1;
        while (info >> field)
            if (field == "pos:" && info >> position) return position;
    }
    return -1;
}
