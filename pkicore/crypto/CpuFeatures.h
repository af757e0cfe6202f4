// Processor features that select a digest's compression form at run time.
#pragma once

// True on x86-64 processors with the SHA extensions (and the SSSE3 and
// SSE4.1 instructions that their code paths use).
bool cpuHasShaExtensions();
