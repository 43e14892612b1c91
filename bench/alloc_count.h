// The benchmark binary that links alloc_count.cpp counts every global operator new, so a
// benchmark can show what a loop allocates (its "allocs" counter).
#pragma once

// Allocations made so far by the whole process.
long allocationCount();
