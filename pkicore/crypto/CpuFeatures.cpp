/*
 * Reports whether the processor has SSSE3, SSE4.1 and SHA extensions, reading CPUID leaves 1 and
 * 7. Other architectures report false.
 */
#include "CpuFeatures.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

bool cpuHasShaExtensions() {
#if defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = ecx & (1u << 9), sse41 = ecx & (1u << 19);
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = ebx & (1u << 29);
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}
