// A reader of .editorconfig files on POSIX takes the working folder, from which the
// library is given whole paths.
#include "batch/editorconfig.hpp"

#include <cerrno>
#include <unistd.h>

Result openEditorConfig(EditorConfigReader& reader) {
    if (getcwd(reader.workingFolder, sizeof reader.workingFolder) == nullptr)
        return systemFailure(errno);
    return succeeded;
}
