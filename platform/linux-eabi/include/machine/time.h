/* Found ahead of newlib's own machine/time.h in the ARM deliverables: the
   layer's clock() counts microseconds, as the program's stopwatch needs,
   where newlib's counts hundredths of a second. */
#ifndef _MACHTIME_H_
#define _MACHTIME_H_

#define _CLOCKS_PER_SEC_ 1000000

#endif
