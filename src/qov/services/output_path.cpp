#include "services/output_path.h"

#include <cstdint>

#include "format/member_name.h"

std::vector<std::string_view> KeptParts(std::string_view name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  // A part takes at least one byte and its separator.
  std::vector<NamePart> parts(name.size() / 2 + 1);
  parts.resize(KeptPartsOf(bytes, name.size(), parts.data(), parts.size()));
  std::vector<std::string_view> kept;
  kept.reserve(parts.size());
  for (const NamePart& part : parts) kept.push_back(name.substr(part.start, part.length));
  return kept;
}

OutputPath OutputPathOf(std::string_view name) {
  OutputPath path;
  for (const std::string_view part : KeptParts(name)) path.folders.emplace_back(part);
  if (!path.folders.empty()) {
    path.file = std::move(path.folders.back());
    path.folders.pop_back();
  }
  return path;
}
