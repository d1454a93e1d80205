// flikplay --export OUT [--hold SECONDS] FILE...: the show written as an
// animation instead of played.
#pragma once

#include <string>
#include <vector>

// Whether the command line asks for an export.
bool IsExportCommand(const std::vector<std::string>& args);
// Runs it; the exit code: 0 done, 1 a file failed, 2 a wrong command line.
int RunExport(const std::vector<std::string>& args);
