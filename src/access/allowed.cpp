// The exported access functions: WD_ALLOWED, WD_SECURITY,
// WD_CURRENTWORKGROUP and WD_COPYACCESS.
#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/c_text.h"
#include "common/library_lock.h"
#include "store/security_tables.h"
#include "ui/toolkit.h"
#include "warden/warden.h"

namespace warden {
namespace {

constexpr int32_t kSupervisorOnly = 1;

int32_t allowed(int32_t application, std::string_view area, int32_t options) {
  const int32_t level = WD_GETACCESS(application, 0, kLevelHash);
  int32_t result = 0;
  int32_t window = 0;
  if (level == kSupervisor || (options & kSupervisorOnly)) {
    result = level == kSupervisor ? kEveryRight : 0;
    // Only for the log entry: the area is not registered by these checks.
    if (audit.checks || audit.use) window = look_up_area(application, area);
  } else {
    AreaMiss miss;
    window = find_or_register_area(application, area, miss);
    if (miss.code != 0 && !compatibility_build)
      // A new area shows the failed lookup, caption its code, before it is used.
      ui::message_box({std::to_string(miss.code), miss.text, ui::Icon::None, ui::kButtonOk,
                       ui::kButtonOk});
    result = WD_GETACCESS(application, 0, window);
  }
  if (audit.checks && (result & 1) == 0) WD_AUDITLOG(application, window, kActionRefused, area);
  if (audit.use) WD_AUDITLOG(application, window, kActionUsed, area);
  return result;
}

void security(int32_t code) {
  switch (code) {
    case 1: audit.unused_first = true; break;
    case 2: audit.unused_first = false; break;
    case 3: audit.checks = true; WD_OPENLOG(); break;
    case 4: audit.checks = false; WD_CLOSELOG(); break;
    case 5: audit.unused_second = true; break;
    case 6: audit.unused_second = false; break;
    case 7: audit.use = true; WD_OPENLOG(); break;
    case 8: audit.use = false; WD_CLOSELOG(); break;
    default: break;
  }
}

}  // namespace
}  // namespace warden

using namespace warden;

extern "C" WD_API int32_t WD_ALLOWED(int32_t application, const char* area, int32_t length,
                                     int32_t options) {
  auto guard = lock_library();
  return allowed(application, argument_text(area, length), options);
}

extern "C" WD_API void WD_SECURITY(int32_t /*application*/, int32_t code) {
  auto guard = lock_library();
  security(code);
}

extern "C" WD_API int32_t WD_CURRENTWORKGROUP(int32_t application) {
  auto guard = lock_library();
  return WD_GETACCESS(application, 0, kWorkgroupHash);
}

extern "C" WD_API void WD_COPYACCESS(int32_t application, int32_t target, int32_t source) {
  auto guard = lock_library();
  copy_access_records(application, target, source);
}
