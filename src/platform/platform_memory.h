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

/*
 * Bytes this process can still take, as well as the platform tells: the
 * least of the machine's available memory (free and reclaimable: Linux's
 * MemAvailable, Windows' available physical memory), what is left of the
 * process's address-space and data limits (ulimit -v, -d) and of its
 * control group's memory limit, and Windows' available virtual memory.
 * The physical memory where none of these is known; 0 when nothing is.
 */
double platform_available_memory(void);

#endif
