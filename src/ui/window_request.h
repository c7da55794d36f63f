// How the library's windows call each other: the caller passes the request
// a window runs for, and the window returns its response when it closes.
// The windows a host opens take no request: they always run for request 0.
#pragma once

#include <cstdint>

namespace warden::ui {

enum : int32_t { kRequestNone = 0, kRequestInsert = 1, kRequestChange = 2, kRequestDelete = 3, kRequestSelect = 4 };
enum : int32_t { kResponseNone = 0, kResponseCompleted = 1, kResponseCancelled = 2 };

}  // namespace warden::ui
