// The injected library's only entry: its load-time constructor, run by the home-screen
// process's dlopen of Zenvarin.dylib, on the main thread, before dlopen returns.

#include "ZenvarinTweak/QVTTweak.h"

__attribute__((constructor)) static void tweakConstructor() { QVTTweak::start(); }
