#pragma once
#include <cstdint>

struct Band;
struct Frame;
struct PEN;
struct Skeleton;

// Pairs the active edges of the line into spans, left to right: each edge
// with the next one to its right of the same polygon running the other way.
// The spans go to the visibility method, then the line is flushed.
void recons(Frame* frame);
// The pairing alone: the band's left edges in order into band->lefts, the
// partner of each into band->partners (-1: none); returns how many.
int32_t pairBand(Band* band);
// The report of an edge that found no partner.
void logError(Skeleton* skeleton, const PEN* pen, uint16_t flags, int side);
