// A delivered module of a little over 4 MiB: 4 MiB of read-only data and an entry that adds
// nothing (the benchmark loads it under many names).
#include "Platform/Native/ModuleLoader.h"

asm(".section .rodata.orvane_bench_payload,\"a\"\n.fill 4194304,1,0x5a\n.previous\n");

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar&) {}
