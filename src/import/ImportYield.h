#pragma once

// Gives the processor to other ready threads now and then during a long conversion on the
// GUI thread: called before every comparison of the joining, it yields at most once every
// few milliseconds of work and never sleeps, so a conversion costs no more than its work.
// Any thread; each keeps its own count.
void ImportYield();
