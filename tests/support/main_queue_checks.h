// Checks every main executor must pass, shared by the tests of the run loop of our own
// and of the one over Qt's event loop.
#pragma once

#include <chrono>

namespace brivane::testing {

// Posts `perPoster` numbered tasks to the main queue from each of `posters` threads and
// runs the main queue until all of them ran, for at most `patience`: every task must run
// on the main thread, and each poster's tasks in the order it posted them.
void expectPostsRunOnTheMainThreadInOrderPerPoster(int posters, int perPoster,
                                                   std::chrono::milliseconds patience);

}  // namespace brivane::testing
