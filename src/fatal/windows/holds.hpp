// For the control handler's thread: waits until no other thread holds, then holds
// until the process ends, so that no change of names starts after the clean-up.
#pragma once

void holdFatalEndsToTheEnd();
