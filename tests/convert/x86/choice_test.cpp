// The choice of kernel as a function of what a processor offers: each kind of x86
// processor, and each with one instruction set taken away, as hypervisors do, gets the
// fastest kernel whose unit it can run, never one compiled for what it lacks.
#include "convert/kernels.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Builds four sets of processor features, each on top of the one before, and asks chooseKernel
// what it picks for them. Each row of the table pairs a set, often with one feature taken out
// again, and a count of spaces per tab with the name of the kernel expected. The test walks the
// rows and checks both that name and that the set holds all the chosen kernel needs. A set starts
// from the constant declared above it, so their order here matters.
ProcessorFeatures with(ProcessorFeatures features, std::initializer_list<Feature> more) {
    for (Feature feature : more)
        features = features.with(feature);
    return features;
}

const ProcessorFeatures sse2Only = with({}, {Feature::sse, Feature::sse2});
const ProcessorFeatures nehalem = with(
    sse2Only, {Feature::sse3, Feature::ssse3, Feature::sse41, Feature::sse42, Feature::popcnt});
const ProcessorFeatures haswell =
    with(nehalem,
         {Feature::avx, Feature::avx2, Feature::fma, Feature::f16c, Feature::bmi1, Feature::bmi2,
          Feature::lzcnt, Feature::movbe, Feature::pclmul, Feature::aes, Feature::xsave});
const ProcessorFeatures icelake = with(
    haswell, {Feature::avx512f, Feature::avx512dq, Feature::avx512cd, Feature::avx512bw,
              Feature::avx512vl, Feature::avx512ifma, Feature::avx512vbmi, Feature::avx512vbmi2,
              Feature::avx512vnni, Feature::avx512bitalg, Feature::avx512vpopcntdq, Feature::gfni,
              Feature::vaes, Feature::vpclmulqdq, Feature::adx, Feature::sha});

struct ChoiceCase {
    const char* name;
    ProcessorFeatures features;
    std::uint32_t spacesPerTab;
    const char* kernel;
};

// The count decides as well as the features: with icelake, 2, 4 and 8 give "avx512 masks", 9 gives
// "avx2", and 0 gives the same byte map as 1 does on haswell. Taking BMI2 from icelake gives plain
// "avx2", since both mask kernels are then out of reach.
const ChoiceCase choiceCases[] = {
    {"AVX-512 with VBMI2", icelake, 4, "avx512 masks"},
    {"AVX-512 up to 8 spaces", icelake, 8, "avx512 masks"},
    {"AVX-512 from 2 spaces", icelake, 2, "avx512 masks"},
    {"AVX-512 without VBMI2", icelake.without(Feature::avx512vbmi2), 4, "avx2 masks"},
    {"AVX-512 without BW", icelake.without(Feature::avx512bw), 4, "avx2 masks"},
    {"AVX-512 without BMI2", icelake.without(Feature::bmi2), 4, "avx2"},
    {"AVX2 with BMI", haswell, 4, "avx2 masks"},
    {"AVX2 without BMI2", haswell.without(Feature::bmi2), 4, "avx2"},
    {"AVX2 without BMI1", haswell.without(Feature::bmi1), 4, "avx2"},
    {"AVX2 without LZCNT", haswell.without(Feature::lzcnt), 3, "avx2"},
    {"AVX2 without AVX2", haswell.without(Feature::avx2), 4, "sse2"},
    {"SSE4.2", nehalem, 4, "sse2"},
    {"SSE2 alone", sse2Only, 4, "sse2"},
    {"nothing asked", {}, 4, "portable"},
    {"one space to a tab", haswell, 1, "avx2 byte map"},
    {"zero as one", icelake, 0, "avx2 byte map"},
    {"one with SSE2", sse2Only, 1, "sse2 byte map"},
    {"one with nothing", {}, 1, "portable byte map"},
    {"nine spaces, run by run", icelake, 9, "avx2"},
    {"the largest count", haswell, 4294967295u, "avx2"},
};

TEST(KernelChoice, TakesTheFastestKernelTheProcessorHasEverythingFor) {
    for (const ChoiceCase& row : choiceCases) {
        const KernelEntry& chosen = chooseKernel(row.features, row.spacesPerTab);
        // The std::string makes this a comparison of text; two plain pointers would compare
        // addresses.
        EXPECT_EQ(std::string(chosen.name), row.kernel) << row.name;
        // Independent of the expected name, so a mistaken row cannot hide a kernel that needs more
        // than the set offers.
        EXPECT_TRUE(row.features.hasAll(chosen.needs)) << row.name;
    }
}

} // namespace
