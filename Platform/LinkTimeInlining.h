// Functions defined in one unit and inlined into the callers of others. The image is linked by
// clang with link-time optimisation, which honours always_inline across units: the call sites
// then fold what the callee tests. The host build (g++, no link-time optimisation) can only
// call such a function, and warns that it cannot inline it, so there the mark is left out.
#pragma once

#if defined(__clang__)
#define ZORVANE_INLINED_AT_LINK [[gnu::always_inline]]
#else
#define ZORVANE_INLINED_AT_LINK
#endif
