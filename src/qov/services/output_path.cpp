/*
 * Cuts the path at each "/": "A/B/C.TXT" gives folders A and B, file C.TXT.
 */
#include "services/output_path.h"

OutputPath OutputPathOf(std::string_view path) {
  OutputPath split;
  for (size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
    split.folders.emplace_back(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  split.file = path;
  return split;
}
