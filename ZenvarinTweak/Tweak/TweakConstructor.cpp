// The injected library's only entry: its load-time constructor, run by the home-screen
// process's dlopen of Zenvarin.dylib, on the main thread, before dlopen returns.
//
// Where it runs among the library's own initialisers depends on the link order; the
// start-up does not care (see QVTTweak.cpp). The test build
// ZenvarinDylibConstructorFirst gives it the highest priority, so that it runs before
// every initialiser of the library whatever the generator: the order that once left
// the saved home-screen methods empty.

#include "ZenvarinTweak/QVTTweak.h"

#ifdef ZV_TWEAK_CONSTRUCTOR_FIRST
__attribute__((constructor(101)))
#else
__attribute__((constructor))
#endif
static void tweakConstructor() {
    QVTTweak::start();
}
