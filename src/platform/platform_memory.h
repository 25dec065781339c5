/*
 * How much memory a call may plan on, host-free.
 */
#ifndef ZUMKA_PLATFORM_MEMORY_H
#define ZUMKA_PLATFORM_MEMORY_H

/*
 * Bytes of physical memory of the machine, 0 when the platform does not
 * tell.  A double: it is compared with sizes that need not fit a size_t.
 */
double platform_physical_memory(void);

#endif
