// How the library's windows call each other: the caller sets the request
// just before it runs a window, the window leaves its response when it
// closes. Exported windows always start with request 0.
#pragma once

#include <cstdint>

namespace warden::ui {

enum : int32_t { kRequestNone = 0, kRequestInsert = 1, kRequestChange = 2, kRequestDelete = 3, kRequestSelect = 4 };
enum : int32_t { kResponseNone = 0, kResponseCompleted = 1, kResponseCancelled = 2, kResponseNoUsers = 3 };

extern int32_t window_request;
extern int32_t window_response;

}  // namespace warden::ui
