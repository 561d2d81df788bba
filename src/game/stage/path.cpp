// Stand-in for the waypoint graph.
#include "game/stage/path.h"

#include "game/stage/standin_trace.h"

void init_path_table_links(void) {
    standinNote("init_path_table_links");
}
