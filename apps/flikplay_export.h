// flikplay --export OUT [--hold SECONDS] FILE...: the show written as an
// animation instead of played.
#pragma once

#include <string>
#include <vector>

// Exports `files` into `out` (a file, or a folder when it ends in /),
// WAITKEYs without a time held `hold` seconds. The exit code: 0 done, 1 a
// file failed, 2 a wrong command line, with `what` and `why` set for the
// message.
int RunExport(const std::string& out, const std::string& hold,
              const std::vector<std::string>& files, std::string& what, std::string& why);
