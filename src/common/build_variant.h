// The one place that tells the main build from the compatibility build.
//
// Both deliverables are compiled from the same sources; WARDEN_COMPAT=1 selects
// the compatibility build. Code that differs asks `compatibility_build` next to
// the behaviour it changes, so the differences stay visible where they matter
// instead of being scattered #ifdefs.
#pragma once

#include <cstdint>

#ifndef WARDEN_COMPAT
#define WARDEN_COMPAT 0
#endif

namespace warden {

inline constexpr bool compatibility_build = WARDEN_COMPAT != 0;

// The value WD_WARDENVERSION answers.
inline constexpr int32_t warden_version = compatibility_build ? 1 : 16;

}  // namespace warden
