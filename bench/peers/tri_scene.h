#pragma once
#include "bench/peers/tri_file.h"

// Reads a packet file with the scene readers and turns what polyscan would
// draw into triangles: polygon lists in file order, each polygon (three or
// more edges, as the renderer files them) fanned from its first vertex,
// every vertex coloured by its shader's point method with the file's last
// light list, as the renderer lights a frame. Shadow-volume lists (PL_MARK)
// draw no colour and are left out. 0, or 1 after a message.
int packetsToTriangles(const char* inName, tri_file::TriScene* out);
