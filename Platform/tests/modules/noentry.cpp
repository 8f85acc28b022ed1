// A shared object without the module entry.
extern "C" int TestModuleWithoutEntry() { return 7; }
