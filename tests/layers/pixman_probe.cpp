// A file of the game's own: it must not compile, because pixman is the
// platform's, linked privately, and no header the game sees names it.
#include <pixman.h>

int probe() { return PIXMAN_VERSION_MAJOR; }
