// The system's reason for a failure, in words, as each failure's line ends.
#pragma once

// The words for the reason error (an errno value, or one that the system's part keeps
// as the system's own code); valid until the thread's next call.
const char* systemReason(int error);
