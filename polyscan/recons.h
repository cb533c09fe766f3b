#pragma once

struct ETItem;
struct Frame;
struct Skeleton;

// Pairs the active edges of the line into spans, left to right: each edge
// with the next one to its right of the same polygon running the other way.
// The spans go to the visibility method, then the line is flushed.
void recons(Frame* frame);
// The report of an edge that found no partner.
void logError(Skeleton* skeleton, const ETItem* item, int side);
