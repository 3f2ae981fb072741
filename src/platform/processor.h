// What the processor the tool runs on can do, asked once at run time.
#ifndef PROFILE2PATTERN_PLATFORM_PROCESSOR_H_
#define PROFILE2PATTERN_PLATFORM_PROCESSOR_H_

namespace profile2pattern {

// Whether this processor has AVX2, BMI1 and BMI2.  Always false off x86,
// whatever a build holds: whether to use them is the caller's choice.
bool processor_has_avx2_bmi();

// Whether pext takes a few cycles here.  AMD processors before Zen 3 run it
// as a microcode loop, slower than a loop over the bits.  False off x86.
bool processor_has_fast_bit_extract();

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_PROCESSOR_H_
