// What this processor can run, asked of it once. The compiler's own check would
// bring a start-up routine that asks the processor a dozen questions, each of them
// slow under a virtual machine; this asks the two it needs, when first needed.
#pragma once

enum class ProcessorFeature { sse2, avx2, pclmul, popcntAndLzcnt };

bool processorHas(ProcessorFeature feature);
