#pragma once
// The runtime is built twice: for the 32-bit programs and, with
// TAVELLE_WORD_BITS=16, for the 16-bit capture tool. Only .cpp files of the
// runtime may use this; headers stay the same in both builds.
#ifndef TAVELLE_WORD_BITS
#define TAVELLE_WORD_BITS 32
#endif
inline constexpr int kWordBits = TAVELLE_WORD_BITS;
static_assert(kWordBits == 16 || kWordBits == 32, "word size is 16 or 32 bits");
