// A build without libeditorconfig reads no .editorconfig files: every lookup says so.
#include "batch/editorconfig.hpp"

namespace {
constexpr Result notBuilt = refusal("this build reads no .editorconfig files");
}

bool editorConfigBuilt() {
    return false;
}

const char* editorConfigAbsence() {
    return TABULOSE_EDITORCONFIG_ABSENCE;
}

Result openEditorConfig(EditorConfigReader&) {
    return notBuilt;
}

Result readIndentation(EditorConfigReader&, const char*, Indentation& found) {
    found = Indentation{};
    return notBuilt;
}
