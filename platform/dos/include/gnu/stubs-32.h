/* The dos build has no C library: the freestanding C++ headers only need this name to exist. */
