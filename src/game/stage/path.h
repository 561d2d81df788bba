#pragma once
// Stand-in for the waypoint graph: no setup, so nothing to link.
void init_path_table_links(void);
