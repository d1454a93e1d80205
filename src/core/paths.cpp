/*
 * Tells whether a configured directory can be used and joins names onto it; both rest on one
 * drive-root test, which needs Sys.dos set.
 */
#include "core/paths.h"

#include "core/shell_state.h"
#include "dos/dos.h"

namespace core {

bool IsDriveRoot(std::string_view dir) {
  return dir.size() == 3 && dir[1] == ':' && dir[2] == '\\' && Sys.dos->HasDrive(dir[0]);
}

bool DirUsable(std::string_view dir) { return IsDriveRoot(dir) || Sys.dos->PathExists(dir); }

std::string InDir(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!IsDriveRoot(dir)) path += '\\';
  return path.append(name);
}

}  // namespace core
