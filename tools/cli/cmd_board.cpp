// Board commands: destinations, rotate, hole, check, autotrace.
#include "board_arg.h"
#include "cli.h"
