#pragma once

// Operating-system specific pieces live behind this header only.

namespace quorvel {

// Points the C streams and descriptors 1 and 2 at the null device. Ignores failures.
void redirect_standard_streams_to_null();

}  // namespace quorvel
