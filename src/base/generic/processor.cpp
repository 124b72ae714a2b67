// Processors without code of their own in this build: nothing beyond the baseline.
#include "base/processor.hpp"

ProcessorFeatures processorFeatures() {
    return {};
}
