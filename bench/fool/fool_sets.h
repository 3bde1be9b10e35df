#pragma once
// The sets of stills built to fool a reader, written as the scan tool's evaluation reads them:
// NAME.png|jpg with NAME.txt beside it (the text a right read gives; empty: nothing may be
// logged) and NAME.also (texts that are neither right nor wrong). One folder per kind:
//
//   free/     code-free scenes: stripes, blurred, wavy, blinds, grids, keyboards, print
//   covered/  linear symbols of every symbology under a straight cover
//   cut/      linear symbols cut by the picture's edge, through the bars or the quiet zone
//   burst/    hard symbols (glare, blur) that the scan tool reads as a burst of identical frames
//   pairs/    two different EAN-13 in consecutive pictures at one place
//
// Every picture's parameters are drawn from fixed ranges with the seed: another seed gives the
// held-out twin of the set.

#include <filesystem>

namespace quorvel::fool {

// Writes the set into `dir` (its kind folders emptied first) and returns the number of pictures.
// One copy holds 118 pictures: 4 of each code-free pattern, one of each linear kind for each
// cover, cut and hardship, and 5 pairs; `copies` multiplies each count.
int write_fool_set(const std::filesystem::path& dir, unsigned seed, int copies = 1);

}  // namespace quorvel::fool
