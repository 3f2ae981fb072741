// What the processor the tool runs on can do, asked once at run time.
#include "platform/processor.h"

namespace profile2pattern {

#if defined(__x86_64__) || defined(__i386__)

bool processor_has_avx2_bmi() {
  return __builtin_cpu_supports("avx2") != 0 &&
         __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
}

bool processor_has_fast_bit_extract() {
  return __builtin_cpu_is("znver1") == 0 && __builtin_cpu_is("znver2") == 0;
}

#else

bool processor_has_avx2_bmi() { return false; }

bool processor_has_fast_bit_extract() { return false; }

#endif

}  // namespace profile2pattern
